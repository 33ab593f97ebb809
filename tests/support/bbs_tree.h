// BbsTree: a small BBS tree of its own for a test that runs a process in
// this program: the system, data and scratch directories, Config pointing
// at them, TempPath, an INI file behind IniFile and a log at level 3 behind
// Logger (no console). The globals are put back when it goes.
#ifndef KELVO_TESTS_SUPPORT_BBS_TREE_H_
#define KELVO_TESTS_SUPPORT_BBS_TREE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "data/file_base.h"
#include "data/file_list.h"
#include "support/test_env.h"

namespace kelvo::test {

// One log line: its mark and its text (after the stamp).
struct LogLine {
  char Mark;
  std::string Text;
};

class BbsTree {
 public:
  BbsTree();
  BbsTree(const BbsTree&) = delete;
  BbsTree& operator=(const BbsTree&) = delete;
  ~BbsTree();

  const std::string& Root() const { return Dir.Path(); }
  std::string DataDir() const { return Dir.Path() + "data/"; }
  // The kelvo.ini of the tree, read anew by IniFile.
  void SetIni(const std::string& text);
  // The texts of the log lines written so far.
  std::vector<LogLine> Log();
  std::vector<std::string> LogTexts();
  // Some log line's text is text.
  bool LogHas(const std::string& text);
  // The log texts of the last process, from its "Process: " line on, with
  // the time cut off its "Results: " line ("Results: Added 2 file(s)").
  std::vector<std::string> ProcessLog();
  // The "Results: " line of the last process, as ProcessLog gives it.
  std::string ResultLine();

  // A file base with its directory (under files/) made, appended to
  // fbases.dat.
  TFileBaseRec AddBase(const std::string& file_name, const std::string& name = "",
                       const std::string& tag = "");
  // Lists a file in base: entry with name, size and description lines.
  void List(const TFileBaseRec& base, const std::string& name, int32_t size,
            const std::vector<std::string>& desc, uint8_t flags = 0);
  std::vector<TFileBaseRec> Bases();
  std::vector<TFileListRec> Listing(const TFileBaseRec& base);
  std::vector<uint64_t> Dfx(const TFileBaseRec& base);
  std::vector<std::string> Desc(const TFileBaseRec& base, const TFileListRec& entry);

 private:
  TempDir Dir;
};

}  // namespace kelvo::test

#endif  // KELVO_TESTS_SUPPORT_BBS_TREE_H_
