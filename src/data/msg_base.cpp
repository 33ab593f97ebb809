/*
 * Finds and appends message base records in the list file named by MsgBasesFileName. Most lookups
 * hand the scan to shared record and base list helpers, supplying just the file name and what to
 * match. The choice of a netmail base is made here, by comparing zones with the system addresses
 * in Config.
 */
#include "data/msg_base.h"

#include "common/dates.h"
#include "common/strings.h"
#include "data/base_list.h"
#include "data/data_files.h"
#include "data/record_file.h"
#include "data/system_config.h"

namespace kelvo {

namespace {
constexpr int32_t kMsgBaseBufSize = 16384;
}  // namespace

std::string MsgBasesFileName() { return DataFileName(kMsgBasesFile); }

std::string MsgBasePath(const TMsgBaseRec& base) { return base.Path.Str() + base.FileName.Str(); }

int32_t FindMsgBaseByIndex(int32_t index, TMsgBaseRec& rec) {
  return static_cast<int32_t>(FindFirstRecord<TMsgBaseRec>(
      MsgBasesFileName(), [&](const TMsgBaseRec& r) { return r.Index == index; }, &rec));
}

bool FindMsgBaseByTag(const std::string& tag, TMsgBaseRec& rec) {
  return FindBaseByTag(MsgBasesFileName(), tag, rec);
}

bool MsgBaseFileExists(const std::string& name) {
  return BaseFileNameExists<TMsgBaseRec>(MsgBasesFileName(), name);
}

int32_t NextMsgBaseIndex() { return NextBaseIndex<TMsgBaseRec>(MsgBasesFileName()); }

// Stamps Created in the caller's record too, even when the append then fails.
bool AppendMsgBase(TMsgBaseRec& rec) {
  rec.Created = CurrentPackedTime();
  return AppendRecord(MsgBasesFileName(), &rec, sizeof rec);
}

bool FindNetmailBase(uint16_t zone, TMsgBaseRec& rec) {
  return LookupNetmailBase(zone, rec) == TFound::kFound;
}

// Each netmail base seen replaces the fallback, and a zone match ends the scan. With netmail bases
// of zones 2, 1 and 3, zone 1 gives the second, while zone 5 gives the third, the last one seen.
// rec is written only on kFound.
TFound LookupNetmailBase(uint16_t zone, TMsgBaseRec& rec) {
  bool have_fallback = false;
  bool matched = false;
  TMsgBaseRec fallback{};
  const TListRead read = VisitRecords<TMsgBaseRec>(MsgBasesFileName(), kMsgBaseBufSize,
                             [&](const TMsgBaseRec& r, int64_t) {
                               if (r.NetType != ntNetMail) return true;
                               fallback = r;
                               have_fallback = true;
                               // An index outside 1..30 names no address.
                               int slot = r.NetAddrIndex;
                               // The range test must come first: slot 0 would index before the
                               // array.
                               matched = slot >= 1 && slot <= kMaxAkas &&
                                         Config.NetAddress[slot - 1].Zone == zone;
                               return !matched;
                             });
  // A fallback from a partial read is dropped, since the matching base may lie in the part not
  // read.
  if (read == TListRead::kFailed) return TFound::kFailed;
  if (have_fallback) rec = fallback;
  return have_fallback ? TFound::kFound : TFound::kNone;
}

}  // namespace kelvo
