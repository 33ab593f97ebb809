// Runs of the real kelvo program, for the tests that start it: in a
// directory of the test's own (a BbsTree, or just a pelmar.dat whose
// directories lie there and an INI file), with its output and exit status,
// and its log read back as lines with the time masked.
#ifndef KELVO_TESTS_SUPPORT_KELVO_RUN_H_
#define KELVO_TESTS_SUPPORT_KELVO_RUN_H_

#include <string>
#include <vector>

#include "data/system_config.h"
#include "support/test_env.h"

namespace kelvo::test {

inline TSystemConfigRec SampleConfig(const std::string& root) {
  TSystemConfigRec config{};
  config.Version = kConfigVersion;
  config.SystemPath = root;
  config.DataPath = root + "data/";
  config.LogsPath = root + "logs/";
  return config;
}

inline void WriteConfig(const std::string& name, const TSystemConfigRec& config) {
  WriteFileBytes(name, std::string(reinterpret_cast<const char*>(&config), sizeof config));
}

// pelmar.dat in root, with the logs directory made.
inline void MakeBbs(const std::string& root) {
  MakeDirs(root + "logs");
  MakeDirs(root + "data");
  WriteConfig(root + kConfigFileName, SampleConfig(root));
}

// An INI file with a log of level 3 and the given lines of section General.
inline std::string IniWithLog(const std::vector<std::string>& general) {
  std::string s = "[General]\r\nlogfile=kelvo.log\r\nloglevel=3\r\n";
  for (const std::string& line : general) s += line + "\r\n";
  return s;
}

struct KelvoRun {
  int status = -1;
  std::string out;  // standard output and error
};

// Runs kelvo in dir with the arguments (already quoted for the shell) and
// the environment settings given (for example "KELVO_FAULT=..."); the
// variable "pelmarbbs" is unset unless set there.
inline KelvoRun RunKelvo(const std::string& dir, const std::string& args,
                         const std::string& env = "") {
  KelvoRun r;
  r.status = RunShell("cd '" + dir + "' && env -u pelmarbbs " + env + " '" + BinDir() +
                          "kelvo' " + args + " </dev/null",
                      &r.out);
  return r;
}

inline std::vector<std::string> SplitLines(const std::string& bytes, const std::string& end) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t p; (p = bytes.find(end, start)) != std::string::npos; start = p + end.size()) {
    lines.push_back(bytes.substr(start, p - start));
  }
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

// Whether text holds pattern at pos: "9" stands for a digit, "A" for a
// letter, any other character for itself.
inline bool MatchesAt(const std::string& text, size_t pos, const std::string& pattern) {
  if (pos + pattern.size() > text.size()) return false;
  for (size_t i = 0; i < pattern.size(); i++) {
    char c = text[pos + i], p = pattern[i];
    bool ok = p == '9' ? (c >= '0' && c <= '9')
                       : p == 'A' ? ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) : c == p;
    if (!ok) return false;
  }
  return true;
}

// Whether line ends with " in " + seconds with two decimals + "s"; where the
// seconds begin in *start.
inline bool EndsWithSeconds(const std::string& line, size_t* start) {
  if (line.size() < 9 || line.back() != 's' || !MatchesAt(line, line.size() - 4, ".99s")) {
    return false;
  }
  size_t p = line.size() - 4;
  while (p > 0 && line[p - 1] >= '0' && line[p - 1] <= '9') p--;
  if (p == line.size() - 4 || p < 4 || line.compare(p - 4, 4, " in ") != 0) return false;
  *start = p;
  return true;
}

// The log's lines with the stamps, the header's date and the measured
// seconds masked: "+ TIME  Results: Purged 3 messages in S.SSs".
inline std::vector<std::string> MaskedLog(const std::string& name) {
  std::vector<std::string> lines;
  for (std::string line : SplitLines(ReadFileBytes(name), "\r\n")) {
    if (MatchesAt(line, 1, " AAA 99 99:99:99  ")) line = line.substr(0, 1) + " TIME" + line.substr(17);
    size_t h = line.find("  KELVO ");
    if (h != std::string::npos && MatchesAt(line, h + 8, "AAA, AAA 99 9999")) {
      line.replace(h + 8, 16, "DATE");
    }
    size_t s;
    if (EndsWithSeconds(line, &s)) line = line.substr(0, s) + "S.SSs";
    lines.push_back(line);
  }
  return lines;
}

}  // namespace kelvo::test

#endif  // KELVO_TESTS_SUPPORT_KELVO_RUN_H_
