#ifndef QOR_CHECK_TEMPLATE_CHECK_H_
#define QOR_CHECK_TEMPLATE_CHECK_H_

#include <map>
#include <string>

#include "check/data_source_check.h"
#include "check/finding.h"
#include "settings/merge_options.h"
#include "settings/session.h"

namespace qor {

// What the check of the template learnt for the checks after it.
struct TemplateFacts {
  bool read = false;
  std::string shown;      // the host path of the template named by Circular
  std::string languages;  // the codes of its language sections, as the run collects them
  // The data source's fields that the text refers to, in capitals, each with the reference as
  // first written ("@POBLACIO").
  std::map<std::string, std::string> referencedFields;
};

// Checks the letter template that the option Circular names and every template it includes,
// each line classified as the interpreter classifies it: the files' bytes, directives, format
// definitions (a tenth one, malformed ones, alignment codes), language sections, text that no
// section prints, includes (missing, read-only, nested too deep or including themselves) and
// field references that name neither a field of the data source nor an entry of merge.tmp.
// The codes of the language sections of the template that the option Circular names, in file
// order, as the run collects them; empty when it cannot be read. Reports nothing.
std::string templateLanguages(const SessionEnvironment& session, const MergeOptions& options);

TemplateFacts checkTemplate(const SessionEnvironment& session, const MergeOptions& options,
                            const DataSourceFacts& data, FindingList& findings);

}  // namespace qor

#endif  // QOR_CHECK_TEMPLATE_CHECK_H_
