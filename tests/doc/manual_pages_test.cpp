// The manual pages in doc/man: each renders without a warning from the two
// formatters Debian reads them with (mandoc, and groff as man(1) runs it),
// and kelvo.ini(5) names every INI key the program reads, in the section it
// reads it from. The keys come from the program itself: a test build notes
// each key it is asked for (KELVO_INI_TRACE) during a run of every process
// on the sample tree, and every key that the sources read by a literal name
// is looked for too, so that a key read only on a path the sample does not
// take is not missed.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "support/test_env.h"

namespace kelvo::test {
namespace {

namespace fs = std::filesystem;

const char* const kPages[] = {"kelvo.1", "kelvo.ini.5", "kelvo-data.1"};

std::string PagePath(const std::string& page) { return SourceDir() + "doc/man/" + page; }

bool HaveTool(const std::string& name) {
  return RunShell("command -v " + name + " >/dev/null") == 0;
}

TEST(ManualPagesTest, EachPageRendersWithoutAWarning) {
  if (!HaveTool("mandoc") || !HaveTool("groff")) GTEST_SKIP() << "mandoc or groff is not installed";
  for (const char* page : kPages) {
    SCOPED_TRACE(page);
    std::string out;
    EXPECT_EQ(RunShell("mandoc -T lint -W warning '" + PagePath(page) + "'", &out), 0) << out;
    EXPECT_EQ(out, "");
    EXPECT_EQ(RunShell("groff -ww -z -mandoc '" + PagePath(page) + "'", &out), 0) << out;
    EXPECT_EQ(out, "");
  }
}

// The page as plain text: mandoc's rendering without the overstrikes of bold
// and underlined text.
std::string Rendered(const std::string& page) {
  std::string out;
  EXPECT_EQ(RunShell("mandoc -T ascii -O width=200 '" + PagePath(page) + "'", &out), 0) << out;
  std::string plain;
  for (size_t i = 0; i < out.size(); ++i) {
    if (i + 1 < out.size() && out[i + 1] == '\b') {
      ++i;  // the character under the overstrike follows the backspace
      continue;
    }
    plain += out[i];
  }
  return plain;
}

// The text under each "[Section]" heading of the rendered page.
std::map<std::string, std::string> Sections(const std::string& text) {
  std::map<std::string, std::string> sections;
  static const std::regex heading(R"(^ {1,4}\[([A-Za-z_.]+)\]\s*$)");
  std::istringstream lines(text);
  std::string line, current;
  while (std::getline(lines, line)) {
    std::smatch m;
    if (std::regex_match(line, m, heading)) {
      current = m[1];
    } else if (!line.empty() && line[0] != ' ') {
      current.clear();  // a top-level section of the page ends it
    } else if (!current.empty()) {
      sections[current] += line + "\n";
    }
  }
  return sections;
}

bool HasWord(const std::string& text, const std::string& word) {
  auto is_name = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; };
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    bool before = at == 0 || !is_name(text[at - 1]);
    size_t end = at + word.size();
    // A name may end a sentence: a dot after it is no part of it.
    bool after = end >= text.size() || !is_name(text[end]) ||
                 (text[end] == '.' && (end + 1 >= text.size() || !is_name(text[end + 1])));
    if (before && after) return true;
  }
  return false;
}

// How the page writes a key that the program reads under a name made at
// run time: a system or node address in front, a file's number, a list's
// name.
std::string PageForm(const std::string& key, bool* address) {
  static const std::regex addressed(R"(^\d+:\d+/\d+(\.\d+)?_(.+)$)");
  static const std::regex numbered(R"(^file\d+(_.+)$)");
  static const std::regex listed(R"(^top_(call|post|dl|ul|pcr)(_.+)$)");
  std::smatch m;
  *address = false;
  if (std::regex_match(key, m, addressed)) {
    *address = true;
    return m[2];
  }
  if (std::regex_match(key, m, numbered)) return "fileN" + m[1].str();
  if (std::regex_match(key, m, listed)) return "top_list" + m[2].str();
  return key;
}

// section -> keys, as a run of every process on the sample tree reads them.
std::map<std::string, std::set<std::string>> KeysReadByARun() {
  TempDir dir;
  std::string out;
  EXPECT_EQ(RunShell(BinDir() + "kelvo-data init '" + dir.Path() + "bbs'", &out), 0) << out;
  const std::string trace = dir.Path() + "keys.txt";
  EXPECT_EQ(RunShell("cd '" + dir.Path() + "bbs' && env -u pelmarbbs KELVO_INI_TRACE='" + trace +
                         "' timeout 300 '" + BinDir() + "kelvo' kelvo.ini -NOSCREEN </dev/null",
                     &out),
            0)
      << out;
  std::map<std::string, std::set<std::string>> keys;
  std::istringstream lines(ReadFileBytes(trace));
  std::string line;
  while (std::getline(lines, line)) {
    size_t tab = line.find('\t');
    if (tab != std::string::npos) keys[line.substr(0, tab)].insert(line.substr(tab + 1));
  }
  return keys;
}

// The keys that the sources read by a literal name.
std::set<std::string> KeysNamedInTheSources() {
  std::set<std::string> keys;
  static const std::regex read(
      R"re(Read(String|Integer|IntegerRange|Boolean)\(\s*[A-Za-z_:"]+[^,()]*,\s*"([^"]+)")re");
  for (const auto& e : fs::recursive_directory_iterator(SourceDir() + "src")) {
    if (e.path().extension() != ".cpp") continue;
    const std::string text = ReadFileBytes(e.path().string());
    for (auto it = std::sregex_iterator(text.begin(), text.end(), read); it != std::sregex_iterator(); ++it) {
      keys.insert((*it)[2]);
    }
  }
  return keys;
}

TEST(ManualPagesTest, KelvoIniNamesEveryKeyTheProgramReads) {
  if (!HaveTool("mandoc")) GTEST_SKIP() << "mandoc is not installed";
  const std::string page = Rendered("kelvo.ini.5");
  const std::map<std::string, std::string> sections = Sections(page);
  const auto read = KeysReadByARun();
  ASSERT_GE(read.size(), 14u) << "the run read the sections of its processes";
  for (const auto& [section, keys] : read) {
    auto it = sections.find(section);
    ASSERT_NE(it, sections.end()) << "kelvo.ini(5) has no section [" << section << "]";
    for (const std::string& key : keys) {
      bool address = false;
      const std::string form = PageForm(key, &address);
      EXPECT_TRUE(HasWord(it->second, form)) << "[" << section << "] " << key << " is not in kelvo.ini(5)";
      if (address) {
        EXPECT_NE(it->second.find("address_"), std::string::npos)
            << "[" << section << "] " << key << ": the page does not say that keys take an address";
      }
    }
  }
  for (const std::string& key : KeysNamedInTheSources()) {
    EXPECT_TRUE(HasWord(page, key)) << key << " is read by the sources and not in kelvo.ini(5)";
  }
}

// The commented example that the package installs uses only keys that the
// page names, each in its own section (a key written wrong there would be
// copied into real INI files).
TEST(ManualPagesTest, TheExampleIniUsesTheKeysOfThePage) {
  if (!HaveTool("mandoc")) GTEST_SKIP() << "mandoc is not installed";
  const std::map<std::string, std::string> sections = Sections(Rendered("kelvo.ini.5"));
  static const std::regex header(R"(^\[(.+)\]\s*$)");
  static const std::regex key(R"(^;?([A-Za-z_.0-9:/]+)=.*$)");
  std::istringstream lines(ReadFileBytes(SourceDir() + "doc/examples/kelvo.ini"));
  std::string line, section;
  int keys = 0;
  while (std::getline(lines, line)) {
    std::smatch m;
    if (std::regex_match(line, m, header)) {
      section = m[1];
      EXPECT_TRUE(sections.count(section)) << "[" << section << "] is not in kelvo.ini(5)";
    } else if (std::regex_match(line, m, key) && sections.count(section)) {
      bool address = false;
      EXPECT_TRUE(HasWord(sections.at(section), PageForm(m[1], &address))) << "[" << section << "] " << m[1];
      ++keys;
    }
  }
  EXPECT_GT(keys, 100);
}

}  // namespace
}  // namespace kelvo::test
