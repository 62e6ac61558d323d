// Runs every example of the installer's manual, docs/manual.md, so that the manual cannot drift
// from the programs. An example is a set of fenced blocks that share its name:
//   ```file NAME:PATH [lf] [utf8]   a file of the example's installation, one line a line
//   ```page NAME:N                  page N of what qormerge prints, as the text preview shows it
//   ```check NAME                   what qorcheck says about the installation
//   ```bytes NAME:PATH              the bytes of a file of the example, a line of the file a line
//   ```send NAME                    the SEND lines of the spool qormerge writes
// File lines are written with CR LF (with LF alone for "lf"), their text in code page 850
// (left in UTF-8 for "utf8"), and "^?" for byte 127 and "^A" to "^Z" for bytes 1 to 26 as in
// cat -v. Every example starts from the files of the example "base". With QOR_MANUAL_DUMP
// naming a folder, what the programs give for each result block is written there as
// LINE.txt (LINE: the block's line in the manual), to be read when a change is meant.
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/code_page.h"
#include "base/line_reader.h"
#include "render/text_rendering.h"
#include "spool/spool_reader.h"
#include "testing/installation.h"

namespace qor {
namespace {

struct ExampleFile {
  std::string text;  // as the manual shows it
  bool lineFeeds = false;
  bool utf8 = false;
};

struct Expected {
  std::string kind;  // "page" or "check"
  int page = 0;
  std::string text;
  int line = 0;      // in the manual
  std::string path;  // of a "bytes" block
};

struct Example {
  std::map<std::string, ExampleFile> files;
  std::vector<Expected> expected;
};

std::vector<std::string> words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::map<std::string, Example> readManual(const std::string& path) {
  std::map<std::string, Example> examples;
  std::ifstream in(path);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    if (line.rfind("```", 0) != 0 || line.size() == 3) continue;
    const std::vector<std::string> info = words(line.substr(3));
    const std::string kind = info[0];
    std::string body;
    const int start = n;
    while (std::getline(in, line) && line != "```") {
      ++n;
      body += line + "\n";
    }
    ++n;
    if (info.size() < 2 || (kind != "file" && kind != "page" && kind != "check" &&
                            kind != "bytes" && kind != "send")) {
      continue;
    }
    const std::string target = info[1];
    const size_t colon = target.find(':');
    const std::string name = target.substr(0, colon);
    Example& example = examples[name];
    if (kind == "file") {
      ExampleFile& file = example.files[target.substr(colon + 1)];
      file.text = body;
      for (size_t i = 2; i < info.size(); ++i) {
        file.lineFeeds = file.lineFeeds || info[i] == "lf";
        file.utf8 = file.utf8 || info[i] == "utf8";
      }
    } else {
      Expected e{kind, kind == "page" ? std::stoi(target.substr(colon + 1)) : 0, body, start};
      if (kind == "bytes") e.path = target.substr(colon + 1);
      example.expected.push_back(e);
    }
  }
  return examples;
}

std::string toCp850(const std::string& utf8) {
  iconv_t cd = ::iconv_open("CP850", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return utf8;
  std::string out(utf8.size(), '\0');
  char* from = const_cast<char*>(utf8.data());
  size_t fromLeft = utf8.size();
  char* to = out.data();
  size_t toLeft = out.size();
  ::iconv(cd, &from, &fromLeft, &to, &toLeft);
  ::iconv_close(cd);
  out.resize(out.size() - toLeft);
  return out;
}

// The bytes of a file as the manual shows it.
std::string fileBytes(const ExampleFile& file) {
  std::string text;
  for (size_t i = 0; i < file.text.size(); ++i) {
    const char c = file.text[i];
    if (c == '^' && i + 1 < file.text.size()) {
      const char next = file.text[i + 1];
      if (next == '?') {
        text += '\x7f';
        ++i;
        continue;
      }
      if (next >= 'A' && next <= 'Z') {
        text += static_cast<char>(next - 'A' + 1);
        ++i;
        continue;
      }
    }
    text += c == '\n' ? (file.lineFeeds ? "\n" : "\r\n") : std::string(1, c);
  }
  return file.utf8 ? text : toCp850(text);
}

// Page `n` of the text preview, without the empty lines at its end.
std::string previewPage(const std::string& spoolPath, int n) {
  SpoolReader reader;
  if (!reader.open(spoolPath)) return "(no spool)\n";
  SpoolPage page;
  for (int p = 1; p <= n; ++p) {
    if (!reader.nextPage(&page)) return "(no page " + std::to_string(n) + ")\n";
  }
  std::string text;
  appendPageText(page, Cp850ToUtf8(), &text);
  while (text.size() >= 2 && text.compare(text.size() - 2, 2, "\n\n") == 0) text.pop_back();
  return text;
}

// The SEND lines of the spool, in UTF-8.
std::string sendLines(const std::string& spoolPath) {
  LineReader reader;
  if (!reader.open(spoolPath)) return "(no spool)\n";
  const Cp850ToUtf8 toUtf8;
  std::string out;
  std::string line;
  while (reader.readLine(&line)) {
    if (line.rfind("SEND", 0) == 0) out += toUtf8.convert(line) + "\n";
  }
  return out;
}

// The bytes of `bytes` in hexadecimal, a line of the file a line, then the line's printable
// characters ("." for the others).
std::string dump(const std::string& bytes) {
  std::string out;
  std::string hex;
  std::string shown;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    char h[4];
    std::snprintf(h, sizeof h, "%02X ", c);
    hex += h;
    shown += c >= 32 && c < 127 ? static_cast<char>(c) : '.';
    const bool lineEnd =
        c == '\n' || (c == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'));
    if (lineEnd || i + 1 == bytes.size()) {
      out += hex + " " + shown + "\n";
      hex.clear();
      shown.clear();
    }
  }
  return out;
}

TEST(ManualTest, EveryExampleGivesWhatTheManualShows) {
  const std::map<std::string, Example> examples = readManual(QOR_SOURCE_DIR "/docs/manual.md");
  ASSERT_GT(examples.size(), 5u) << "docs/manual.md has lost its examples";
  const Example& base = examples.at("base");
  for (const auto& [name, example] : examples) {
    if (name == "base") continue;
    EXPECT_FALSE(example.expected.empty()) << "example " << name << " shows no result";
    testing::TempFolder folder;
    std::map<std::string, ExampleFile> files = base.files;
    for (const auto& [path, file] : example.files) files[path] = file;
    for (const auto& [path, file] : files) {
      testing::writeFile(folder.path() + path, fileBytes(file));
    }
    testing::writeFile(folder.path() + "bin/QORPRINT", "#!/bin/sh\nexit 0\n");
    ::chmod((folder.path() + "bin/QORPRINT").c_str(), 0755);
    const std::map<std::string, std::string> env = {
        {"QORTMP", "work"}, {"QORROOT", "root/"}, {"QOREXE", "bin/"}};
    // qorcheck first: it must leave the work folder as it is for qormerge.
    const testing::ProgramRun check = testing::runProgram(QORCHECK_PATH, {}, folder.path(), env);
    testing::runQorMergeProgram(folder.path(), env);
    for (const Expected& e : example.expected) {
      std::string actual;
      if (e.kind == "check") {
        actual = check.standardOutput;
      } else if (e.kind == "send") {
        actual = sendLines(folder.path() + "work/qorprint.tmp");
      } else if (e.kind == "bytes") {
        actual = files.count(e.path) != 0 ? dump(fileBytes(files[e.path])) : "(no such file)\n";
      } else {
        actual = previewPage(folder.path() + "work/qorprint.tmp", e.page);
      }
      if (const char* folderForDump = std::getenv("QOR_MANUAL_DUMP")) {
        testing::writeFile(std::string(folderForDump) + "/" + std::to_string(e.line) + ".txt",
                           actual);
      }
      EXPECT_EQ(actual, e.text) << "docs/manual.md:" << e.line << ": example " << name << ", "
                                << e.kind << (e.kind == "page" ? " " + std::to_string(e.page) : "")
                                << "; the programs give:\n"
                                << actual;
    }
  }
}

// The texts of all string literals of qorcheck's sources, each file's literals joined in their
// order, so that a message put together from several literals reads as one.
std::string messageTexts() {
  std::string texts;
  for (const auto& entry : std::filesystem::directory_iterator(QOR_SOURCE_DIR "/src/check")) {
    const std::string name = entry.path().filename().string();
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".cpp") != 0 ||
        name.find("_test") != std::string::npos) {
      continue;
    }
    const std::string code = testing::readFile(entry.path().string());
    bool inLiteral = false;
    for (size_t i = 0; i < code.size(); ++i) {
      const char c = code[i];
      if (!inLiteral) {
        if (c == '"' && (i == 0 || code[i - 1] != '\'')) inLiteral = true;
        continue;
      }
      if (c == '\\' && i + 1 < code.size()) {
        texts += code[++i];
      } else if (c == '"') {
        inLiteral = false;
      } else {
        texts += c;
      }
    }
  }
  return texts;
}

// The troubleshooting table quotes qorcheck's findings with "…" for what depends on the
// installation: every other piece of a quote must be the program's own words.
TEST(ManualTest, TheTroubleshootingTableQuotesTheFindingsAsTheyAre) {
  std::ifstream in(QOR_SOURCE_DIR "/docs/manual.md");
  const std::string texts = messageTexts();
  bool inTable = false;
  int rows = 0;
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    ++n;
    if (line.rfind("| symptom | cause | `qorcheck` says | fix |", 0) == 0) inTable = true;
    if (!inTable) continue;
    if (line.rfind("|", 0) != 0) break;
    std::vector<std::string> cells;
    for (size_t from = 1, bar; (bar = line.find(" | ", from)) != std::string::npos;
         from = bar + 3) {
      cells.push_back(line.substr(from, bar - from));
    }
    if (cells.size() < 3 || cells[2].find('`') == std::string::npos || cells[0] == " symptom") {
      continue;
    }
    ++rows;
    // Each `quote` of the cell, without its "file:line: error: " head, cut at every "…".
    const std::string& cell = cells[2];
    for (size_t open = cell.find('`'); open != std::string::npos;
         open = cell.find('`', cell.find('`', open + 1) + 1)) {
      std::string quote = cell.substr(open + 1, cell.find('`', open + 1) - open - 1);
      for (const char* head : {": error: ", ": warning: "}) {
        const size_t at = quote.find(head);
        if (at != std::string::npos) quote = quote.substr(at + std::string(head).size());
      }
      const std::string ellipsis = "\u2026";
      size_t from = 0;
      while (from <= quote.size()) {
        size_t cut = quote.find(ellipsis, from);
        if (cut == std::string::npos) cut = quote.size();
        std::string piece = quote.substr(from, cut - from);
        while (!piece.empty() && (piece.front() == ' ' || piece.front() == '"')) piece.erase(0, 1);
        while (!piece.empty() && (piece.back() == ' ' || piece.back() == '"')) piece.pop_back();
        if (piece.size() >= 4) {
          EXPECT_NE(texts.find(piece), std::string::npos)
              << "docs/manual.md:" << n << ": qorcheck has no message with \"" << piece << "\"";
        }
        from = cut + ellipsis.size();
      }
    }
  }
  EXPECT_GT(rows, 10) << "docs/manual.md has lost its troubleshooting table";
}

}  // namespace
}  // namespace qor
