/*
 * Looks through the ini files a merge run reads and turns what would stop or spoil the run into
 * findings that carry file and line. QorMerge.ini comes first, because the run it names decides
 * how strictly the language, date and letterhead settings of the other files are judged. A file
 * sits behind a Profile, which must be opened before its facts are asked for; lookups then give a
 * value with its section and key lines, where 0 stands for not found. A check that rests on a
 * failed earlier step is skipped, so that one fault does not bring a string of findings.
 */
#include "check/profile_check.h"

#include <cmath>
#include <cstdint>

#include "base/text.h"
#include "check/text_file_check.h"
#include "platform/host_fs.h"
#include "settings/profile_file.h"

namespace qor {
namespace {

// One profile, looked at through the profile reader, naming its lines in findings.
class Profile {
 public:
  // shown_ is made from the member path_, not from the parameter, which has been moved from by
  // then. This needs path_ to stay declared before shown_, since members are initialised in the
  // order of their declaration.
  Profile(std::string path, FindingList& findings)
      : path_(std::move(path)), shown_(hostPathForLookup(path_)), findings_(findings) {}

  // Looks at the file's bytes; false when it is missing or cannot be read.
  bool open() {
    // The facts are kept for missing() and oneLine(), which hold just their defaults until this
    // has run. checkTextFile adds its own findings about the bytes as it goes.
    facts_ = checkTextFile(path_, findings_);
    return facts_.read;
  }
  bool missing() const { return facts_.missing; }
  // Its lines end with LF alone: every value reads as empty, and the check of its keys would
  // only repeat that.
  bool oneLine() const { return facts_.oneLine; }
  const std::string& shown() const { return shown_; }

  // Goes back to the path for each lookup, as nothing parsed is kept here. Callers read
  // sectionLine 0 as a missing section and keyLine 0 as a missing key.
  ProfileValuePlace find(const std::string& section, const std::string& key) const {
    return locateProfileValue(path_, section, key);
  }

 private:
  std::string path_;
  std::string shown_;
  // Held by reference: the list must outlive the profile, and the checks of one call write to the
  // same list.
  FindingList& findings_;
  TextFileFacts facts_;
};

// How a profile value reads as a number of the options, and what a person should know about it.
struct NumberReading {
  // The value after rounding and clamping; it stays usable when there is a note, so the checks can
  // go on with it.
  int16_t value = 0;
  std::string note;  // why the value is not what the text seems to say; empty when it is
};

// Reads the text as a number and picks at most one note, the first that fits, from the gravest
// down. For "12abc" the reader stops at 2, the rest is "abc", and the note says that it reads as
// 12 with "abc" ignored.
NumberReading readOptionNumber(const std::string& text) {
  NumberReading r;
  size_t end = 0;
  const double number = readNumber(text, 0, &end);
  r.value = roundToInt16(number);
  const std::string rest = trimBlanks(std::string_view(text).substr(end));
  size_t skipped = 0;
  // Counts the leading blanks. A reader that stopped right behind them has taken no digit, which
  // tells "abc" from a real 0.
  while (skipped < text.size() && (text[skipped] == ' ' || text[skipped] == '\t' ||
                                   text[skipped] == '\r' || text[skipped] == '\n')) {
    ++skipped;
  }
  // Comes before the test for a missing number, which blank text could meet as well, so that an
  // empty value gets its own wording.
  if (trimBlanks(text).empty()) {
    r.note = "is empty and reads as 0";
  } else if (end == skipped) {
    r.note = "holds no number and reads as 0";
  } else if (number > INT16_MAX || number < INT16_MIN) {
    // Tested on the unrounded number, since r.value has been brought into range already. It also
    // goes before the test for trailing text: "40000 x" is reported as clamped and the "x" is not
    // mentioned.
    r.note = "lies outside -32768 to 32767 and is clamped to " + std::to_string(r.value);
  } else if (!rest.empty()) {
    r.note = "reads as " + std::to_string(r.value) + ": " + quoted(rest) +
             " after the number is "
             "ignored";
  } else if (number != std::floor(number)) {
    // Reached only when nothing follows the number, so "2.5" gets this note while "2.5 cm" gets
    // the one about ignored text.
    r.note = "is rounded to " + std::to_string(r.value);
  }
  return r;
}

// The Gregorian rule: 2024 and 2000 are leap years, 1900 and 2023 are not.
bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// True when `text` is eight digits naming a day of the calendar.
bool isEightDigitDate(const std::string& text) {
  if (text.size() != 8) return false;
  // Once all eight characters are known to be digits, the std::stoi calls below cannot throw or
  // overflow.
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  const int year = std::stoi(text.substr(0, 4));
  const int month = std::stoi(text.substr(4, 2));
  const int day = std::stoi(text.substr(6, 2));
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be in range before it serves as an index into kDays.
  if (month < 1 || month > 12 || day < 1) return false;
  // February gains its day here: 20240229 passes with 28 + 1 = 29, while 20230229 fails because
  // the last day stays 28.
  const int last = kDays[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
  return day <= last;
}

// Checks QorMerge.ini. run() must come first, as it opens the profile and sets section_, on which
// the private helpers rely.
class OptionsCheck {
 public:
  // The file name is joined on without a separator, so workFolder must end with one. profile_ is
  // built from the parameter because it is declared before findings_.
  OptionsCheck(const SessionEnvironment& session, FindingList& findings)
      : profile_(session.workFolder + "QorMerge.ini", findings), findings_(findings) {}

  // Goes from the file to the section, to Opcio and then to the options of that run, and returns
  // at the first step that fails. The verdict starts as unreadable with no run, so an early return
  // tells the caller how far the file could be used.
  OptionsVerdict run() {
    OptionsVerdict verdict;
    if (!profile_.open()) {
      findings_.error(profile_.shown(), 0,
                      profile_.missing()
                          ? "not found: the merge program reads its options here and, without "
                            "them, runs nothing; write the run's options into section [MailMerge]"
                          : "cannot be read: the merge program runs nothing; give the suite's "
                            "users read access to it");
      return verdict;
    }
    if (profile_.oneLine()) return verdict;
    const ProfileValuePlace opcio = profile_.find("MailMerge", "Opcio");
    // The lookup of Opcio also answers whether the section is there, so no separate search is
    // needed.
    if (opcio.sectionLine == 0) {
      findings_.error(profile_.shown(), 0,
                      "has no section [MailMerge]: the merge program runs nothing; put the run's "
                      "options under a line [MailMerge]");
      return verdict;
    }
    section_ = opcio.sectionLine;
    // Set before Opcio is judged: a section without a usable Opcio is still readable, though its
    // run stays kNone.
    verdict.readable = true;
    if (opcio.keyLine == 0) {
      findings_.error(profile_.shown(), section_,
                      "[MailMerge] has no key Opcio: no run takes place; add Opcio=C for circular "
                      "letters or Opcio=E for labels");
      return verdict;
    }
    verdict.run = parseMergeRun(opcio.value);
    if (verdict.run == MergeRun::kNone) {
      std::string hint =
          "write exactly C (circular letters) or E (labels), a capital letter with "
          "no blanks";
      // Compares a trimmed copy in capitals to recognise near misses: both "C " and "c" get the
      // longer hint, while "X" gets the plain one.
      if (trimBlanks(toUpperAscii(opcio.value)) == "C" ||
          trimBlanks(toUpperAscii(opcio.value)) == "E") {
        hint += " (a comment after the value keeps the blanks before it)";
      }
      findings_.error(
          profile_.shown(), opcio.keyLine,
          "Opcio " + quoted(opcio.value) + " names no run, so nothing is printed; " + hint);
      return verdict;
    }
    checkCommon();
    if (verdict.run == MergeRun::kLetters) {
      checkLetterOptions();
    } else {
      checkLabelOptions();
    }
    return verdict;
  }

 private:
  // The key's place; a missing key is reported at the section line with `missing` as the reason
  // (nothing when `missing` is null).
  ProfileValuePlace key(const char* name, Severity severity, const char* missing) {
    // The place is returned even when the key is missing. Callers test keyLine before they judge
    // the value, so a missing key is not reported a second time as a bad one.
    ProfileValuePlace place = profile_.find("MailMerge", name);
    if (place.keyLine == 0 && missing != nullptr) {
      findings_.add(profile_.shown(), section_, severity,
                    std::string("[MailMerge] has no key ") + name + ": " + missing);
    }
    return place;
  }

  // The key read as a number, with a warning when the value is not the number it seems.
  int16_t number(const ProfileValuePlace& place, const char* name) {
    // A missing key counts as 0 without a warning here; key() has reported it by then if it is a
    // required one.
    if (place.keyLine == 0) return 0;
    const NumberReading r = readOptionNumber(place.value);
    if (!r.note.empty()) {
      findings_.warning(
          profile_.shown(), place.keyLine,
          std::string(name) + " " + quoted(place.value) + " " + r.note + "; write a whole number");
    }
    return r.value;
  }

  void checkCommon() {
    const ProfileValuePlace merge = key("Merge", Severity::kError,
                                        "the run has no data source and prints nothing; add "
                                        "Merge= and the path of the data-source file");
    // Only a key that is there can be empty; the missing one has had its finding from key().
    if (merge.keyLine != 0 && trimBlanks(merge.value).empty()) {
      findings_.error(profile_.shown(), merge.keyLine,
                      "Merge is empty: the run has no data source and prints nothing; give the "
                      "path of the data-source file");
    }
    const ProfileValuePlace maxCop = key(
        "MaxCop", Severity::kError, "it reads as 0 copies, so nothing is printed; add MaxCop=1");
    const int16_t copies = number(maxCop, "MaxCop");
    // A missing MaxCop also reads as 0, so the line is tested first. A value such as 0.4 gets two
    // findings: the warning that it is rounded to 0 and this error.
    if (maxCop.keyLine != 0 && copies < 1) {
      findings_.error(profile_.shown(), maxCop.keyLine,
                      "MaxCop " + std::to_string(copies) +
                          ": no copy of any letter or label is "
                          "printed; give the number of copies, 1 or more");
    }
  }

  void checkLetterOptions() {
    const ProfileValuePlace datExp =
        key("DatExp", Severity::kWarning,
            "the letters' dates (FEC0, FEC1, FECHA, FEC3, FEC4) are empty; add DatExp= and the "
            "issue date as eight digits, for instance 20261220");
    // Blanks around the date are forgiven; anything else besides the eight digits is not.
    if (datExp.keyLine != 0 && !isEightDigitDate(trimBlanks(datExp.value))) {
      findings_.error(
          profile_.shown(), datExp.keyLine,
          "DatExp " + quoted(datExp.value) +
              " is not a date written as eight digits "
              "(century, year, month, day): the letters' dates come out wrong; write it "
              "as, for instance, 20261220");
    }
    const ProfileValuePlace circular = key("Circular", Severity::kError,
                                           "the run has no template and prints nothing; add "
                                           "Circular= and the template's name");
    if (circular.keyLine != 0 && trimBlanks(circular.value).empty()) {
      findings_.error(profile_.shown(), circular.keyLine,
                      "Circular is empty: the run has no template and prints nothing; give the "
                      "template's name");
    }
  }

  void checkLabelOptions() {
    // Reads a measure that must be at least 1. The value is returned even when it is too small, so
    // the checks further down must cope with 0 and negative numbers.
    auto geometry = [&](const char* name, const char* meaning) {
      const ProfileValuePlace place =
          key(name, Severity::kError, "it reads as 0 and the labels cannot be laid out; add it");
      const int16_t value = number(place, name);
      if (place.keyLine != 0 && value < 1) {
        findings_.error(profile_.shown(), place.keyLine,
                        std::string(name) + " " + std::to_string(value) + ": " + meaning +
                            " must be 1 or more");
      }
      return value;
    };
    const int16_t rows = geometry("PagFil", "the rows of labels on a sheet");
    const int16_t columns = geometry("PagCol", "the labels side by side");
    geometry("EtiLin", "the lines of a label");
    const int16_t width = geometry("EtiCar", "the width of a label");
    // Looked up again for its line number, because geometry hands back just the value.
    const ProfileValuePlace etiCar = profile_.find("MailMerge", "EtiCar");
    // Widths below 1 are left out, as geometry has reported them already.
    if (width >= 1 && width <= 7) {
      findings_.warning(
          profile_.shown(), etiCar.keyLine,
          "EtiCar " + std::to_string(width) +
              ": a label's first line (DES0) ends "
              "seven characters before the label's right edge, so it never shows; make "
              "the labels wider than 7");
    } else if (columns >= 2 && width > 40 && width * columns > 40 * columns + 15) {
      // With 2 labels a row the limit is 40 * 2 + 15 = 95 characters: a width of 47 takes 94 and
      // fits, while 48 takes 96 and is reported.
      findings_.warning(profile_.shown(), etiCar.keyLine,
                        "EtiCar " + std::to_string(width) + " with " + std::to_string(columns) +
                            " labels a row: a row prints only its first " +
                            std::to_string(40 * columns + 15) +
                            " characters, so the last label is cut");
    }
    // The margins are optional: the null reason keeps key() silent, and a missing margin reads as
    // 0, which passes the test below.
    for (const char* name : {"MarSup", "MarEsq"}) {
      const ProfileValuePlace place = key(name, Severity::kWarning, nullptr);
      const int16_t value = number(place, name);
      if (value < 0) {
        findings_.warning(profile_.shown(), place.keyLine,
                          std::string(name) + " " + std::to_string(value) +
                              ": a margin below 0 moves the labels up or left off the sheet");
      }
    }
    const ProfileValuePlace priEti = key("PriEti", Severity::kWarning, nullptr);
    const int16_t first = number(priEti, "PriEti");
    // Rows and columns below 1 count as 1, which keeps the remainder below from dividing by zero.
    // The product is taken in 32 bits, as two 16-bit values can exceed 16 bits.
    const int32_t perSheet = int32_t{rows < 1 ? 1 : rows} * (columns < 1 ? 1 : columns);
    if (first > perSheet) {
      // Positions start at 1, hence the shift by one before and after the remainder. With 24
      // labels a sheet, PriEti 30 gives (30 - 1) % 24 + 1 = 6.
      findings_.warning(
          profile_.shown(), priEti.keyLine,
          "PriEti " + std::to_string(first) + " lies beyond the " + std::to_string(perSheet) +
              " labels of a sheet: the first label goes "
              "to position " +
              std::to_string((first - 1) % perSheet + 1) + "; give a position on the sheet");
    }
  }

  Profile profile_;
  FindingList& findings_;
  // The line of [MailMerge], where missing keys are reported; 0 until run() has found the section.
  long section_ = 0;
};

// The language a profile gives: blank, one of the four codes, or a finding.
void checkLanguage(const Profile& profile, const ProfileValuePlace& place, bool letters,
                   FindingList& findings) {
  // Three blanks mean that no language is given, which is no finding here; the caller decides
  // whether that matters.
  const std::string code = makeLanguageCode(place.value);
  if (code == "   " || isLanguageCode(code)) return;
  findings.add(profile.shown(), place.keyLine, letters ? Severity::kError : Severity::kWarning,
               "Idioma " + quoted(place.value) +
                   " is none of CAT, GLG, OCI, SPA (capital letters):" +
                   (letters ? " letters of records without DESLANG print nothing;" : "") +
                   " write one of the four codes");
}

void checkTerminalAndUser(const SessionEnvironment& session, MergeRun run,
                          FindingList& findings) {
  // A run of kNone is treated like labels, so language faults are then warnings.
  const bool letters = run == MergeRun::kLetters;
  Profile terminal(session.workFolder + "TumoTerm.ini", findings);
  // Stays false when TumoTerm.ini cannot be read, has unusable line ends or lacks [Sistema]; the
  // language of Tumo.ini is then looked at.
  bool terminalLanguage = false;
  if (!terminal.open()) {
    findings.warning(terminal.shown(), 0,
                     "not found: the spool names no output device and the language comes from "
                     "Tumo.ini; write [Sistema] with Sortida= and Idioma=");
  } else if (!terminal.oneLine()) {
    const ProfileValuePlace sortida = terminal.find("Sistema", "Sortida");
    if (sortida.sectionLine == 0) {
      findings.warning(terminal.shown(), 0,
                       "has no section [Sistema]: the spool names no output device and the "
                       "language comes from Tumo.ini; add [Sistema] with Sortida= and Idioma=");
    } else {
      if (sortida.keyLine == 0) {
        findings.warning(terminal.shown(), sortida.sectionLine,
                         "[Sistema] has no key Sortida: the spool names no output device; add "
                         "Sortida= and the device");
      }
      const ProfileValuePlace idioma = terminal.find("Sistema", "Idioma");
      checkLanguage(terminal, idioma, letters, findings);
      // Any text that is not blank counts, even a code that checkLanguage has just reported:
      // Tumo.ini's language is passed over in that case too.
      terminalLanguage = makeLanguageCode(idioma.value) != "   ";
    }
  }

  Profile user(session.rootFolder + "Tumo.ini", findings);
  if (!user.open()) {
    findings.warning(user.shown(), 0,
                     std::string("not found: ") +
                         (letters ? "the letterhead entries MEM1 to MEM8 are empty, " : "") +
                         "dates take the default form and no language is given here; write "
                         "[Usuari] (Idioma, DatCaracter, DatOrdre) and [Capcalera] (MEM1 to MEM8)");
  } else if (!user.oneLine()) {
    if (!terminalLanguage) {
      const ProfileValuePlace idioma = user.find("Usuari", "Idioma");
      checkLanguage(user, idioma, letters, findings);
      if (letters && makeLanguageCode(idioma.value) == "   ") {
        findings.error(user.shown(), idioma.sectionLine,
                       "no language: neither TumoTerm.ini ([Sistema] Idioma) nor Tumo.ini "
                       "([Usuari] Idioma) gives one, so letters of records without DESLANG print "
                       "nothing; set Idioma to CAT, GLG, OCI or SPA");
      }
    }
    const ProfileValuePlace order = user.find("Usuari", "DatOrdre");
    // Only the first three characters are judged: "DMAX" passes as DMA, while "dma" is reported
    // for its small letters.
    const std::string o = order.value.substr(0, 3);
    bool orderOk = true;
    for (char c : o) orderOk = orderOk && (c == 'D' || c == 'M' || c == 'A' || c == ' ');
    if (letters && !trimBlanks(o).empty() && !orderOk) {
      findings.warning(user.shown(), order.keyLine,
                       "DatOrdre " + quoted(order.value) +
                           ": only the capital letters D, M and A "
                           "name a part of a date, so the dates lose the others; write, for "
                           "instance, DMA");
    }
    // MEM1 is looked up just to learn whether the section exists; a section without that key is
    // accepted.
    if (letters && user.find("Capcalera", "MEM1").sectionLine == 0) {
      findings.warning(user.shown(), 0,
                       "has no section [Capcalera]: the letterhead entries MEM1 to MEM8 are "
                       "empty; add [Capcalera] with MEM1= to MEM8=");
    }
  }

  // The run rewrites Correu here; a file whose lines end with LF alone would be kept as one line.
  Profile print(session.workFolder + "QORPRINT.INI", findings);
  // Opened for the findings about its bytes alone. The result is dropped, since no key of this
  // file is looked up here.
  print.open();
}

}  // namespace

// The comparison is exact, so small letters and added blanks fail. The template check judges its
// language sections with it as well.
bool isLanguageCode(const std::string& code) {
  return code == "CAT" || code == "GLG" || code == "OCI" || code == "SPA";
}

// The order matters: the run found in QorMerge.ini sets how severe the findings about the other
// profiles are.
OptionsVerdict checkProfiles(const SessionEnvironment& session, FindingList& findings) {
  OptionsVerdict verdict = OptionsCheck(session, findings).run();
  checkTerminalAndUser(session, verdict.run, findings);
  return verdict;
}

}  // namespace qor
