// Import_MessageBase: appends a message base record for every JAM base
// found in the message base directory (and, when asked, in the directories
// below it) that no record names yet by its file name.
#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "common/paths.h"
#include "common/strings.h"
#include "data/msg_base.h"
#include "data/system_config.h"
#include "msgbase/new_msg_base.h"
#include "runner/globals.h"
#include "runner/ini_reader.h"
#include "msgbase/msg_processes.h"
#include "runner/status.h"

namespace kelvo {

namespace {

constexpr const char* kSection = "Import_MessageBase";

class TBaseScan {
 public:
  TBaseScan(bool subdirs, uint8_t net_type)
      : Subdirs(subdirs), NetType(net_type), Defaults(ReadNewMsgBaseDefaults(kSection)) {}

  // Depth first, each directory where its listing meets it. A directory
  // met again (through a link) is not scanned twice.
  void Scan(const std::string& dir) {
    FileInfo info;
    if (CurrentEnv()->GetFileInfo(dir, &info) != kIoOk ||
        !Seen.insert({info.device, info.inode}).second) {
      return;
    }
    for (const DirEntry& e : ListDirectory(dir)) {
      if (e.is_dir) {
        if (Subdirs) Scan(dir + e.name + "/");
        continue;
      }
      const size_t dot = e.name.rfind('.');
      if (dot == std::string::npos || dot == 0) continue;
      if (UpperCase(e.name.substr(dot + 1)) != "JHR") continue;
      Add(dir, e.name.substr(0, dot));
    }
  }

  int64_t Created = 0;
  bool Ok = true;

 private:
  void Add(const std::string& dir, const std::string& base) {
    if (MsgBaseFileExists(base)) return;
    ProcessResult(base, false);
    // A record whose fields cannot hold the base's directory or name would
    // name other files, and the first process to open it would make an
    // empty base there.
    if (dir.size() > decltype(TMsgBaseRec::Path)::Capacity() ||
        base.size() > decltype(TMsgBaseRec::FileName)::Capacity()) {
      WriteLog(2, '!', "Name too long for a base record: " + dir + base);
      return;
    }
    TNewMsgBaseNames names;
    names.Name = base;
    names.ShortName = base;
    names.NewsGroupName = ReplaceAll(base, " ", ".");
    names.EchoTag = base;
    names.FileName = MsgBaseFileNameOf(base);
    names.Path = dir;
    TMsgBaseRec rec = NewMsgBaseRecord(Defaults, names, NetType);
    if (!AppendMsgBase(rec)) {
      WriteLog(1, '!', "Cannot add message base " + base);
      Ok = false;
      return;
    }
    ++Created;
  }

  const bool Subdirs;
  const uint8_t NetType;
  const TNewMsgBaseDefaults Defaults;
  std::set<std::pair<uint64_t, uint64_t>> Seen;
};

}  // namespace

void Import_MessageBase() {
  ProcessName("Import Message Bases", true);
  ProcessStatus(psWorking, false);
  const bool subdirs = IniFile && IniFile->ReadBoolean(kSection, "search_subdir", false);
  const uint8_t net_type =
      static_cast<uint8_t>(IniFile ? IniFile->ReadIntegerRange(kSection, "net_type", 0, 0, 255) : 0);
  TBaseScan scan(subdirs, net_type);
  const std::string dir = DirSlash(Config.MsgsPath.Str());
  if (!dir.empty()) scan.Scan(dir);
  ProcessResult("Created |15" + IntToStr(scan.Created) + " |07base(s)", true);
  ProcessStatus(scan.Ok ? psDone : psWarning, true);
}

}  // namespace kelvo
