/*
 * Answers from two in-memory collections, packet names and bundle names with their directories,
 * which the first public call fills from the outbound directories and the send jobs. Later calls
 * only look up and add: no entry is removed, and a file that appears on disk afterwards goes
 * unnoticed.
 */
#include "echomail/raw_packet_names.h"

#include "common/paths.h"
#include "common/strings.h"
#include "data/system_config.h"
#include "echomail/outbound_names.h"
#include "echomail/send_job.h"

namespace kelvo {
namespace {

bool IsHexText(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

// A weekday code and a sequence character, as bundles are named.
bool IsBundleName(const std::string& name) {
  const std::string ext = LowerCase(JustExt(name));
  // The size test comes first, so ext[2] exists when it is read.
  if (ext.size() != 3 || !IsSequenceChar(ext[2])) return false;
  for (int day = 0; day < 7; ++day)
    if (ext.compare(0, 2, BundleDayCode(day)) == 0) return true;
  return false;
}

}  // namespace

// Only looks: a bundle chosen after a false answer must be passed to NoteBundle, or later calls
// miss it.
bool TRawPacketNames::BundleTakenElsewhere(const std::string& bundle) {
  if (!loaded_) Load();
  auto it = bundles_.find(LowerCase(JustFile(bundle)));
  if (it == bundles_.end()) return false;
  const std::string own = LowerCase(JustPath(bundle));
  for (const std::string& dir : it->second)
    if (dir != own) return true;
  return false;
}

void TRawPacketNames::NoteBundle(const std::string& bundle) {
  if (!loaded_) Load();
  bundles_[LowerCase(JustFile(bundle))].insert(LowerCase(JustPath(bundle)));
}

std::string TRawPacketNames::Take(const std::string& base) {
  if (!loaded_) Load();
  std::string name = base;
  if (taken_.count(LowerCase(name)) != 0) {
    if (base.size() == 8 && IsHexText(base)) {
      uint32_t n = static_cast<uint32_t>(HexToInt(base));
      // Counts on from base: with 00000011 and 00000012 taken, 00000011 gives 00000013.
      do name = IntToHex(++n, 8);
      while (taken_.count(name) != 0);
    } else {
      int i = 0;
      // Appends a counter to base itself, not to the last try: abc, then abc1, abc2.
      do name = base + IntToStr(++i);
      while (taken_.count(LowerCase(name)) != 0);
    }
  }
  taken_.insert(LowerCase(name));
  return name;
}

void TRawPacketNames::Load() {
  // Set before the reading, because NoteBundle, called from here and from AddPacketsOf, would
  // otherwise start Load again without end.
  loaded_ = true;
  std::string outbound = DirSlash(Config.OutboundPath.Str());
  AddPacketsOf(outbound);
  // Zone directories are the outbound's or a domain's name, a dot and the
  // zone in hex.
  std::string parent = ParentDir(outbound);
  for (const DirEntry& e : ListDirectory(parent)) {
    // IsHexText refuses an empty extension, so directories without one are passed over.
    if (e.is_dir && !e.hidden && IsHexText(JustExt(e.name))) AddPacketsOf(parent + e.name + "/");
  }
  for (const TSendJob& job : SendJobs()) {
    std::string target;
    int64_t before = 0;
    // A job with no complete note has no name to reserve yet.
    if (!ReadSendTarget(job, &target, &before)) continue;
    if (SameText(JustExt(target), "pkt"))
      taken_.insert(LowerCase(StripExt(JustFile(target))));
    else if (IsBundleName(target))
      NoteBundle(target);
  }
}

// dir must end in "/", since entry names are appended to it directly.
void TRawPacketNames::AddPacketsOf(const std::string& dir) {
  for (const DirEntry& e : ListDirectory(dir)) {
    if (e.is_dir && SameText(JustExt(e.name), "pnt")) {
      AddPacketsOf(dir + e.name + "/");
    } else if (!e.is_dir && SameText(JustExt(e.name), "pkt")) {
      taken_.insert(LowerCase(StripExt(e.name)));
    } else if (!e.is_dir && IsBundleName(e.name)) {
      NoteBundle(dir + e.name);
    }
  }
}

}  // namespace kelvo
