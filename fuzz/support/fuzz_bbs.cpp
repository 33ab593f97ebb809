#include "support/fuzz_bbs.h"

#include "common/paths.h"
#include "data/system_config.h"
#include "platform/env.h"
#include "runner/globals.h"
#include "runner/ini_reader.h"
#include "runner/log_roller.h"
#include "support/fuzz_support.h"

namespace kelvo::fuzz {

FuzzBbs& FuzzBbs::Get() {
  static FuzzBbs* bbs = new FuzzBbs();
  return *bbs;
}

FuzzBbs::FuzzBbs() : RootDir(ScratchDir() + "bbs/") {
  for (const char* dir : {"data/", "logs/", "files/", "temputil/", "msgbase/"}) {
    if (!MakePath(RootDir + dir)) Fail(__FILE__, __LINE__, "cannot make the BBS tree");
  }
  Config = TSystemConfigRec{};
  Config.Version = kConfigVersion;
  Config.SystemPath = RootDir;
  Config.DataPath = DataDir();
  Config.LogsPath = RootDir + "logs/";
  Config.MsgsPath = RootDir + "msgbase/";
  Config.MaxDescLines = 25;
  TempPath = RootDir + "temputil/";
  NewLog();
  SetIni("");
}

void FuzzBbs::SetIni(const std::string& text) {
  delete IniFile;
  IniFile = new TIniReader(WriteScratchFile("bbs/kelvo.ini", text));
}

void FuzzBbs::NewLog() {
  delete Logger;
  const std::string name = RootDir + "logs/fuzz.log";
  (void)DeleteFile(name);  // the log of the input before, if any
  Logger = new TLogRoller(name, 3, 0, 0, 0);
}

// The scratch tree of the target: what stays is written over by the next
// input, and the checks look only at what a run made.
void FuzzBbs::EmptyDir(const std::string& dir) {
  (void)MakePath(dir);
  for (const DirEntry& e : ListDirectory(dir)) {
    const std::string full = dir + e.name;
    FileInfo info;
    if (CurrentEnv()->GetFileInfo(full, &info, false) == kIoOk && info.is_dir) {
      EmptyDir(full + "/");
      (void)CurrentEnv()->RemoveDir(full);
    } else {
      (void)DeleteFile(full);
    }
  }
}

}  // namespace kelvo::fuzz
