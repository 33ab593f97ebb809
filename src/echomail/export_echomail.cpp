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

// A message written into packets and waiting to be marked sent.
struct TSentMsg {
  uint32_t Number = 0;
  bool Delivered = false;
  TExportResult Result;
};

// One scanned base: its new mark and the messages to mark sent.
struct TScannedBase {
  TMsgBaseRec Base{};
  uint32_t Mark = 0;
  std::vector<TSentMsg> Sent;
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
          TSentMsg sent;
          sent.Number = n;
          sent.Result = ExportMessage(base, *jam, Links, Counts.Net, Counts.Echo);
          if (sent.Result.NoRoute) {
            Counts.Unsent++;
            hold(n);
          } else {
            scanned.Sent.push_back(std::move(sent));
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

void TExportRun::CheckDelivered() {
  // The messages share a few packets: each is looked for once.
  std::map<std::string, bool> there;
  auto exists = [&there](const std::string& p) {
    auto it = there.find(p);
    if (it == there.end()) it = there.emplace(p, FileExist(p)).first;
    return it->second;
  };
  for (TScannedBase& scanned : Scanned)
    for (TSentMsg& m : scanned.Sent)
      m.Delivered = !m.Result.Failed &&
                    std::all_of(m.Result.Packets.begin(), m.Result.Packets.end(), exists);
}

void TExportRun::MarkBase(TScannedBase& scanned) {
  const std::string name = StripPipe(scanned.Base.Name.Str());
  std::unique_ptr<TJamBase> jam;
  if (!scanned.Sent.empty()) jam = OpenOrCreateBase(scanned.Base);
  // One lock for all the marks of the base, not one per message (each
  // header still goes back by itself; the header info is written once).
  bool locked = jam && jam->LockHeader();
  int32_t unsent = 0;
  for (const TSentMsg& m : scanned.Sent) {
    if (!m.Delivered) {
      unsent++;
      scanned.Mark = std::min(scanned.Mark, m.Number - 1);
      continue;
    }
    bool marked = jam && jam->SeekExactNumber(m.Number) && jam->LoadCurrentHeader();
    if (marked) {
      jam->SetSentFlag(true);
      marked = jam->SaveFixedHeader();
    }
    if (!marked) WriteLog(1, '!', "  Cannot mark #" + IntToStr(m.Number) + " of " + name + " sent");
  }
  if (locked) jam->UnlockHeader();
  if (jam) jam->CloseBase();
  if (unsent > 0) {
    Counts.Unsent += unsent;
    WriteLog(1, '!', "  " + IntToStr(unsent) + " msgs from " + name +
                         " could not be written; they stay unsent for the next run");
  }
  WriteExportMark(ExportMarkName(scanned.Base), scanned.Mark);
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
  ClearScanFlag(kEchoMailFlag);
}

}  // namespace kelvo
