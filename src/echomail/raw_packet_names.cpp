#include "echomail/raw_packet_names.h"

#include "common/paths.h"
#include "common/strings.h"
#include "data/system_config.h"
#include "echomail/send_job.h"

namespace kelvo {
namespace {

bool IsHexText(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

}  // namespace

std::string TRawPacketNames::Take(const std::string& base) {
  if (!loaded_) Load();
  std::string name = base;
  if (taken_.count(LowerCase(name)) != 0) {
    if (base.size() == 8 && IsHexText(base)) {
      uint32_t n = static_cast<uint32_t>(HexToInt(base));
      do name = IntToHex(++n, 8);
      while (taken_.count(name) != 0);
    } else {
      int i = 0;
      do name = base + IntToStr(++i);
      while (taken_.count(LowerCase(name)) != 0);
    }
  }
  taken_.insert(LowerCase(name));
  return name;
}

void TRawPacketNames::Load() {
  loaded_ = true;
  std::string outbound = DirSlash(Config.OutboundPath.Str());
  AddPacketsOf(outbound);
  // Zone directories are the outbound's or a domain's name, a dot and the
  // zone in hex.
  std::string parent = ParentDir(outbound);
  for (const DirEntry& e : ListDirectory(parent)) {
    if (e.is_dir && !e.hidden && IsHexText(JustExt(e.name))) AddPacketsOf(parent + e.name + "/");
  }
  for (const TSendJob& job : SendJobs()) {
    std::string target;
    int64_t before = 0;
    if (ReadSendTarget(job, &target, &before) && SameText(JustExt(target), "pkt"))
      taken_.insert(LowerCase(StripExt(JustFile(target))));
  }
}

void TRawPacketNames::AddPacketsOf(const std::string& dir) {
  for (const DirEntry& e : ListDirectory(dir)) {
    if (e.is_dir && SameText(JustExt(e.name), "pnt")) {
      for (const DirEntry& p : ListDirectory(dir + e.name + "/"))
        if (!p.is_dir && SameText(JustExt(p.name), "pkt")) taken_.insert(LowerCase(StripExt(p.name)));
    } else if (!e.is_dir && SameText(JustExt(e.name), "pkt")) {
      taken_.insert(LowerCase(StripExt(e.name)));
    }
  }
}

}  // namespace kelvo
