// BbsTree: the BBS tree of a test that runs a process of this program in
// its own process (or makes the files a run of the real program finds): a
// scratch directory with the system, data, logs, files and scratch
// directories, Config pointing at them, TempPath, an INI file behind
// IniFile and a log at level 3 behind Logger (no console). SetMessageBases
// adds the message base and semaphore directories, SetFtnSystem makes it an
// FTN system besides. Every global it changes (those, the AKA table, the
// busy-flag settings, the report of ambiguous names) is put back as it was
// when the tree goes.
#ifndef KELVO_TESTS_SUPPORT_BBS_TREE_H_
#define KELVO_TESTS_SUPPORT_BBS_TREE_H_

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/net_address.h"
#include "data/file_base.h"
#include "data/file_list.h"
#include "data/msg_base.h"
#include "data/system_config.h"
#include "support/test_env.h"

namespace kelvo {
class TIniReader;
class TLogRoller;
}  // namespace kelvo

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
  // The root as a TempDir, for dir / "name".
  const TempDir& RootDir() const { return Dir; }
  std::string DataDir() const { return Dir.Path() + "data/"; }
  std::string MsgsDir() const { return Dir.Path() + "msgs/"; }
  // The log behind Logger.
  std::string LogName() const { return Dir.Path() + "logs/test.log"; }

  // The message base directory msgs/ (Config.MsgsPath) and the semaphore
  // directory sema/ (Config.SemaPath).
  void SetMessageBases();
  // The message bases, and the FTN system with these addresses, each in
  // domain "fidonet" and its primary address, with the origin "Test BBS";
  // the AKA table is Config's; the outbound fidonet/ (named after its
  // domain, as binkd wants it), the inbound inbound/ and the unsecure
  // inbound unsecure/; busy flags are not waited for.
  void SetFtnSystem(std::initializer_list<TNetAddress> addresses);
  // A record of a message base in msgs/ (not added to mbases.dat).
  TMsgBaseRec MsgBase(const std::string& file, uint8_t net_type, uint8_t addr_index,
                      const std::string& origin) const;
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
  // The globals as they were.
  TSystemConfigRec SavedConfig;
  std::string SavedTempPath;
  TIniReader* SavedIni;
  TLogRoller* SavedLogger;
  bool FtnSystem = false;
};

}  // namespace kelvo::test

#endif  // KELVO_TESTS_SUPPORT_BBS_TREE_H_
