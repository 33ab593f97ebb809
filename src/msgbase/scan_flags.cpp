/*
 * Picks a flag file name from a base's kind, and creates or deletes the file of that name in the
 * configured semaphore directory.
 */
#include "msgbase/scan_flags.h"

#include "common/file_access.h"
#include "common/paths.h"
#include "data/system_config.h"

namespace kelvo {

std::string ScanFlagName(const TMsgBaseRec& base) {
  switch (base.NetType) {
    // A nonzero QwkNetArea wins, so such an echo base gives qwkmail.out and not echomail.out.
    case ntEchoMail: return base.QwkNetArea != 0 ? kQwkMailFlag : kEchoMailFlag;
    case ntNewsGroup: return kNewsMailFlag;
    case ntNetMail: return kNetMailFlag;
    default: return "";
  }
}

std::string ScanFlagPath(const std::string& name) {
  return DirSlash(Config.SemaPath.Str()) + name;
}

bool RaiseScanFlag(const std::string& name) {
  TSharedFile f(ScanFlagPath(name));
  if (!RewriteShared(f, 1, kShareFull)) return false;
  return f.Close() == kIoOk;
}

bool ClearScanFlag(const std::string& name) {
  std::string path = ScanFlagPath(name);
  return !FileExist(path) || DeleteFile(path);
}

}  // namespace kelvo
