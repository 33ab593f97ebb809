// ExportEchoMail: sends the messages written on this BBS since the last
// scan. Every exchanged base is scanned from its export mark on; each local
// message that is not sent yet goes into the link packets of its receivers
// (ExportMessage), and at the end the packets are bundled into the outbound.
//
// A message is marked sent only once it is safely on its way: the packets
// that hold it were completed, and bundled. A message whose packet failed,
// or netmail that no node takes, stays unsent, and the base's mark stays
// below it (as for a message held back because its author is on line), so
// the next run looks at it again.
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/paths.h"
#include "common/strings.h"
#include "data/link_file.h"
#include "data/msg_base.h"
#include "data/record_file.h"
#include "data/system_config.h"
#include "echomail/bundle_outbound.h"
#include "echomail/export_message.h"
#include "echomail/link_packets.h"
#include "echomail/online_users.h"
#include "echomail/outbound_names.h"
#include "msgbase/export_mark.h"
#include "msgbase/open_base.h"
#include "msgbase/scan_flags.h"
#include "runner/console.h"
#include "runner/globals.h"
#include "runner/ini_reader.h"
#include "echomail/echo_processes.h"
#include "runner/status.h"

namespace kelvo {

namespace {

constexpr const char* kSection = "ExportEchoMail";
constexpr int kBaseNameColumn = 29;
constexpr size_t kBaseNameWidth = 31;

// The packets that messages were written into, each set of them kept
// once: a run exports any number of messages into a few packets, so a
// message waiting to be marked sent costs a few bytes, not its names.
class TPacketSets {
 public:
  // The set of result (its packets, and whether a receiver failed).
  uint32_t Of(const TExportResult& result) {
    std::vector<uint32_t> key;
    key.reserve(result.Packets.size() + 1);
    key.push_back(result.Failed ? 1 : 0);
    for (const std::string& p : result.Packets) key.push_back(NameId(p));
    auto it = SetIds.find(key);
    if (it != SetIds.end()) return it->second;
    const uint32_t id = static_cast<uint32_t>(Sets.size());
    Sets.push_back(key);
    SetIds.emplace(std::move(key), id);
    return id;
  }
  // Whether the messages of each set reached all their packets whole: each
  // packet is looked for once.
  std::vector<bool> Delivered() const {
    std::vector<bool> there(Names.size());
    for (size_t i = 0; i < Names.size(); ++i) there[i] = FileExist(Names[i]);
    std::vector<bool> delivered(Sets.size());
    for (size_t s = 0; s < Sets.size(); ++s)
      delivered[s] = Sets[s][0] == 0 &&
                     std::all_of(Sets[s].begin() + 1, Sets[s].end(), [&there](uint32_t n) { return there[n]; });
    return delivered;
  }

 private:
  uint32_t NameId(const std::string& name) {
    auto it = NameIds.find(name);
    if (it != NameIds.end()) return it->second;
    const uint32_t id = static_cast<uint32_t>(Names.size());
    Names.push_back(name);
    NameIds.emplace(name, id);
    return id;
  }
  std::vector<std::string> Names;
  std::map<std::string, uint32_t> NameIds;
  // Each set: the failed flag, then its packets' name ids in write order.
  std::vector<std::vector<uint32_t>> Sets;
  std::map<std::vector<uint32_t>, uint32_t> SetIds;
};

// Messages written into packets and waiting to be marked sent: Count
// messages numbered from First on, each written into the packets of Set.
struct TSentRun {
  uint32_t First = 0;
  uint32_t Count = 0;
  uint32_t Set = 0;
};

// One scanned base: its new mark and the messages to mark sent.
struct TScannedBase {
  TMsgBaseRec Base{};
  uint32_t Mark = 0;
  std::vector<TSentRun> Sent;

  void Add(uint32_t number, uint32_t set) {
    if (!Sent.empty()) {
      TSentRun& last = Sent.back();
      if (last.Set == set && int64_t{last.First} + last.Count == number) {
        ++last.Count;
        return;
      }
    }
    Sent.push_back(TSentRun{number, 1, set});
  }
};

// A mark that cannot be read counts as 0, as a missing one does.
uint32_t MarkOf(const TMsgBaseRec& base) {
  bool exists = false;
  uint32_t mark = 0;
  if (ReadExportMark(ExportMarkName(base), &exists, &mark) != 0) mark = 0;
  return mark;
}

struct TExportCounts {
  int32_t Echo = 0;
  int32_t Net = 0;
  int32_t Skipped = 0;
  int32_t Unsent = 0;
};

class TExportRun {
 public:
  TExportRun(bool skip_online, std::vector<std::string> online)
      : SkipOnline(skip_online), Online(std::move(online)) {}
  TExportRun(const TExportRun&) = delete;
  TExportRun& operator=(const TExportRun&) = delete;

  bool ScanBase(const TMsgBaseRec& base, TScannedBase& scanned);
  // After the packets were closed: which messages reached all their
  // packets whole.
  void CheckDelivered();
  // After the bundling: marks the delivered messages sent and writes the
  // marks.
  void MarkSent();

  TEchoMailLinks Links;
  std::vector<TScannedBase> Scanned;
  TExportCounts Counts;
  TPacketSets Packets;
  std::vector<bool> Delivered;  // by set, once the packets are closed

 private:
  bool IsOnline(const std::string& name) const {
    return std::find(Online.begin(), Online.end(), UpperCase(name)) != Online.end();
  }
  void MarkBase(TScannedBase& scanned);

  bool SkipOnline;
  std::vector<std::string> Online;
};

bool TExportRun::ScanBase(const TMsgBaseRec& base, TScannedBase& scanned) {
  std::unique_ptr<TJamBase> jam = OpenOrCreateBase(base);
  if (!jam) return false;
  scanned.Base = base;
  uint32_t last = MarkOf(base);
  // A mark beyond the base (one packed or replaced behind our back) would
  // hide every new message; the sent attribute still keeps old ones home.
  if (last > jam->HighMsgNumber()) last = 0;
  bool held = false;
  int32_t count = 0;
  auto hold = [&](uint32_t n) {
    if (!held) last = n - 1;
    held = true;
  };
  // The link file of an echo base is found on the disk (in any case) once
  // for the scan; what it holds is read as it is at each message.
  const std::string link_file = base.NetType == ntNetMail ? "" : LinkFileName(base);
  WriteLog(3, '+', "  Exporting from " + IntToStr(int64_t{last} + 1));
  jam->SeekFromNumber(int64_t{last} + 1);
  while (jam->HasCurrentMsg()) {
    const uint32_t n = static_cast<uint32_t>(jam->CurrentNumber());
    if (jam->LoadCurrentMsg()) {
      if (n > last && !held) last = n;
      if (jam->HasLocalFlag() && !jam->HasSentFlag() && !jam->HasDeletedFlag()) {
        if (SkipOnline && IsOnline(jam->GetFromName())) {
          WriteLog(2, '-', "  Skip export: " + jam->GetFromName() + " is online");
          Counts.Skipped++;
          hold(n);
        } else {
          count++;
          const TExportResult result =
              link_file.empty() ? ExportMessage(base, *jam, Links, Counts.Net, Counts.Echo)
                                : ExportMessage(base, *jam, Links, ReadLinks(link_file), Counts.Net,
                                                Counts.Echo);
          if (result.NoRoute) {
            Counts.Unsent++;
            hold(n);
          } else {
            scanned.Add(n, Packets.Of(result));
          }
        }
      }
    } else {
      WriteLog(1, '!', "  Cannot read #" + IntToStr(n) + " of " + StripPipe(base.Name.Str()));
      hold(n);
    }
    jam->SeekNextMsg();
  }
  jam->CloseBase();
  scanned.Mark = last;
  if (count > 0) WriteLog(2, '-', "  " + IntToStr(count) + " msgs from " + StripPipe(base.Name.Str()));
  return true;
}

void TExportRun::CheckDelivered() { Delivered = Packets.Delivered(); }

void TExportRun::MarkBase(TScannedBase& scanned) {
  const std::string name = StripPipe(scanned.Base.Name.Str());
  std::unique_ptr<TJamBase> jam;
  if (!scanned.Sent.empty()) jam = OpenOrCreateBase(scanned.Base);
  // One lock for all the marks of the base, not one per message (each
  // header still goes back by itself; the header info is written once).
  bool locked = jam && jam->LockHeader();
  int32_t unsent = 0;
  for (const TSentRun& run : scanned.Sent) {
    if (!Delivered[run.Set]) {
      unsent += static_cast<int32_t>(run.Count);
      scanned.Mark = std::min(scanned.Mark, run.First - 1);
      continue;
    }
    for (uint32_t n = run.First; n - run.First < run.Count; ++n) {
      bool marked = jam && jam->SeekExactNumber(n) && jam->LoadCurrentHeader();
      if (marked) {
        jam->SetSentFlag(true);
        marked = jam->SaveFixedHeader().ok();
      }
      if (!marked) WriteLog(1, '!', "  Cannot mark #" + IntToStr(n) + " of " + name + " sent");
    }
  }
  // The sent flags are in the headers; an unwritten header info only misses
  // the counter of changes.
  if (locked && !jam->UnlockHeader()) WriteLog(1, '!', "  Cannot write the header info of " + name);
  if (jam) jam->CloseBase();
  if (unsent > 0) {
    Counts.Unsent += unsent;
    WriteLog(1, '!', "  " + IntToStr(unsent) + " msgs from " + name +
                         " could not be written; they stay unsent for the next run");
  }
  // A mark that stays lower makes the next export look again; the sent
  // flags keep it from sending anything twice.
  if (WriteExportMark(ExportMarkName(scanned.Base), scanned.Mark) != 0)
    WriteLog(1, '!', "  Cannot write " + ExportMarkName(scanned.Base));
}

void TExportRun::MarkSent() {
  for (TScannedBase& scanned : Scanned) MarkBase(scanned);
}

void ShowBaseName(const TMsgBaseRec& base) {
  if (Console == nullptr) return;
  Console->WriteXY(kBaseNameColumn, Console->WhereY(), 7,
                   PadRight(StripPipe(base.Name.Str()), kBaseNameWidth));
}

}  // namespace

void ExportEchoMail() {
  ProcessName("Exporting EchoMail", true);
  ProcessStatus(psWorking, false);
  CleanDirectory(TempPath);

  if (!DirExists(Config.OutboundPath.Str())) {
    ProcessResult("Outbound directory does not exist", true);
    ProcessStatus(psFatal, true);
    return;
  }

  const bool skip_online = IniFile == nullptr || IniFile->ReadBoolean(kSection, "skip_online", true);
  TExportRun run(skip_online, skip_online ? UsersOnline() : std::vector<std::string>());
  LoadLinks(run.Links, UniquePktName());

  std::vector<TMsgBaseRec> bases;
  ReadAllRecords(MsgBasesFileName(), &bases);
  const int64_t list_size = static_cast<int64_t>(bases.size()) * sizeof(TMsgBaseRec);
  for (size_t i = 0; i < bases.size(); ++i) {
    const TMsgBaseRec& base = bases[i];
    ProcessProgress(static_cast<int64_t>(i + 1) * sizeof(TMsgBaseRec), list_size);
    if (base.NetType == ntLocal) continue;
    if (base.EchoTag.Empty() && base.NetType != ntNetMail && base.NetLinkId == 0) {
      WriteLog(1, '!', "  WARNING: No TAG for " + StripPipe(base.Name.Str()));
      continue;
    }
    ShowBaseName(base);
    TScannedBase scanned;
    if (run.ScanBase(base, scanned)) run.Scanned.push_back(std::move(scanned));
  }

  // A link whose packet failed (logged as it failed) lost the packet: its
  // messages are not delivered, and CheckDelivered keeps them unsent.
  (void)CloseLinkPackets(run.Links);
  run.CheckDelivered();
  BundleOutbound();
  run.MarkSent();

  const TExportCounts& c = run.Counts;
  ProcessResult("|15" + IntToStr(c.Echo) + " |07echo, |15" + IntToStr(c.Net) + " |07net, |15" +
                    IntToStr(c.Skipped) + " |07skipped",
                true);
  ProcessStatus(c.Unsent > 0 ? psWarning : psDone, true);
  // A flag that stays only has the next export look again.
  if (!ClearScanFlag(kEchoMailFlag)) WriteLog(2, '!', "  Cannot clear the scan flag " + std::string(kEchoMailFlag));
}

}  // namespace kelvo
