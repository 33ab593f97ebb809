// TCheckTree is the BBS tree that "kelvo-data check" reads: it finds the
// system configuration, points Config at it (the library's name routines
// build every data file's name from it) and lists each directory once, so
// that a file that a record names is found in any case and names that
// differ only in case show.
#ifndef KELVO_TOOLS_KELVO_DATA_CHECK_TREE_H_
#define KELVO_TOOLS_KELVO_DATA_CHECK_TREE_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "check_report.h"
#include "data/system_config.h"
#include "file_bytes.h"
#include "platform/env.h"

namespace kelvo::data_tool {

class TCheckTree {
 public:
  // where: a directory holding pelmar.dat, or the file itself; empty: the
  // current directory, else the one the "pelmarbbs" variable names. False
  // with a message when no configuration of the right version is there.
  bool Load(const std::string& where, std::string* error);

  const std::string& Root() const { return RootDir; }
  const std::string& ConfigName() const { return ConfigFile; }
  const TSystemConfigRec& Cfg() const { return Config; }

  // The entries of dir (listed once); empty when it cannot be listed.
  const std::vector<DirEntry>& List(const std::string& dir);
  bool IsFile(const std::string& name);
  bool IsDir(const std::string& dir);
  // The size of the plain file name, -1 when there is none.
  int64_t Size(const std::string& name);
  // The file a record names: the name itself when it is there, else the
  // one plain file of its directory that matches it ignoring case; empty
  // when none does. Every other spelling of it that is there (names that
  // differ only in case) goes into *others.
  std::string Find(const std::string& name, std::vector<std::string>* others);
  // Find, reporting a file found only in another case, and spellings that
  // differ only in case, against the file.
  std::string Locate(TCheckReport& report, const std::string& name);

 private:
  std::string RootDir;
  std::string ConfigFile;
  std::map<std::string, std::vector<DirEntry>> Dirs;
};


}  // namespace kelvo::data_tool

#endif  // KELVO_TOOLS_KELVO_DATA_CHECK_TREE_H_
