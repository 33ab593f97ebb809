// ImportEchoMail: tosses the inbound (and, when asked, the unsecure
// inbound) into the message bases, forwards the echomail it stores to the
// other linked nodes, bundles what it forwarded and reports the counts.
// The forwarded copies wait in link packets that outlive a run that stops
// (forward_journal.h); the next run mends them and sends them.
#include <string>

#include "common/paths.h"
#include "common/strings.h"
#include "data/data_files.h"
#include "data/msg_base.h"
#include "data/system_config.h"
#include "echomail/bad_mail.h"
#include "echomail/bundle_outbound.h"
#include "echomail/echo_tosser.h"
#include "echomail/forward_journal.h"
#include "echomail/import_settings.h"
#include "echomail/link_packets.h"
#include "echomail/outbound_files.h"
#include "echomail/outbound_names.h"
#include "echomail/pkt_dupe.h"
#include "echomail/send_job.h"
#include "echomail/toss_journal.h"
#include "msgbase/scan_flags.h"
#include "runner/globals.h"
#include "echomail/echo_processes.h"
#include "runner/status.h"

namespace kelvo {
namespace {

bool PathsExist() {
  if (!DirExists(Config.InboundPath.Str())) {
    ProcessResult("Inbound path does not exist", true);
    ProcessStatus(psFatal, true);
    return false;
  }
  if (!DirExists(Config.InboundUnsecure.Str())) {
    ProcessResult("Unsecured path does not exist", true);
    ProcessStatus(psFatal, true);
    return false;
  }
  return true;
}

// A file without which nothing may be tossed: the inbound waits.
void CannotToss(const TResult& why) {
  WriteLog(1, '!', "  " + why.Text() + "; the inbound waits for the next run");
  ProcessResult("Cannot read " + JustFile(why.File()), true);
  ProcessStatus(psFatal, true);
}

void UseDupeBase(const TImportSettings& settings, TEchoTosser& tosser) {
  if (settings.DupeMsgIndex == -1) return;
  TMsgBaseRec base;
  if (FindMsgBaseByIndex(settings.DupeMsgIndex, base) < 0) return;
  if (base.NetType != ntLocal) {
    WriteLog(1, '!', "  Dupe base (" + StripPipe(base.Name.Str()) + ") must be local");
    return;
  }
  tosser.SetDupeBase(base);
}

// Without a usable bad-mail base, refused messages go into "bad/".
void UseBadBase(const TImportSettings& settings, TEchoTosser& tosser) {
  if (settings.BadMsgIndex == -1) return;
  TMsgBaseRec base;
  if (FindMsgBaseByIndex(settings.BadMsgIndex, base) < 0) {
    WriteLog(1, '!', "  Bad mail base " + IntToStr(settings.BadMsgIndex) + " does not exist; refused mail goes to " +
                         BadMailPath());
    return;
  }
  if (base.NetType != ntLocal) {
    WriteLog(1, '!', "  Bad mail base (" + StripPipe(base.Name.Str()) + ") must be local; refused mail goes to " +
                         BadMailPath());
    return;
  }
  tosser.SetBadBase(base);
}

}  // namespace

void ImportEchoMail() {
  ProcessName("Importing EchoMail", true);
  ProcessStatus(psWorking, false);
  CleanDirectory(TempPath);
  if (!PathsExist()) return;

  TImportSettings settings = ReadImportSettings();
  uint32_t ring = settings.DupeDbSize > 0 ? static_cast<uint32_t>(settings.DupeDbSize) : 0;
  TPKTDupe dupes(ring, DataFileName(kDupeFileName));
  if (!dupes.Loaded()) {
    // Without the keys every message would be taken for new.
    CannotToss(dupes.LoadResult());
    return;
  }
  TForwardJournal forwards(DataFileName(kForwardJournalFile), ForwardPacketPath());
  // Packets that cannot be put back as committed are not sent (below).
  bool sendable = static_cast<bool>(forwards.Recover());
  TEchoMailLinks links;
  LoadLinks(links, UniquePktName(), ForwardPacketPath(), true);
  TImportCounts counts;
  int64_t sent = 0;  // copies that go out (a stopped import's last commit)
  {
    TEchoTosser tosser(settings, dupes, links, forwards);
    if (TResult opened = tosser.Open(DataFileName(kTossJournalFile)); !opened) {
      CannotToss(opened);
      return;
    }
    UseDupeBase(settings, tosser);
    UseBadBase(settings, tosser);
    std::string unsecure = DirSlash(Config.InboundUnsecure.Str());
    tosser.ResumeBundles(unsecure);
    tosser.ImportDirectory(DirSlash(Config.InboundPath.Str()), false);
    if (settings.UnsecureDir) tosser.ImportDirectory(unsecure, true);
    // Packets that ended badly, or hold copies no commit took (the import
    // stopped), go back to their last commit before anything is sent; the
    // toss journal has the rest forwarded again by a later run.
    TResult closed = CloseLinkPackets(links);
    if (!closed || !tosser.ForwardsCommitted()) sendable = sendable && forwards.Recover();
    tosser.Finish();
    counts = tosser.Counts();
    sent = tosser.ForwardsCommitted()
               ? static_cast<int64_t>(counts.ForwardedNet) + counts.ForwardedEcho
               : tosser.CommittedForwards();
  }
  if (TResult saved = dupes.Save(); !saved)
    WriteLog(1, '!', "  " + saved.Text() + "; the ring stays as the import synced it");

  if (counts.Bad > 0)
    WriteLog(1, '!', "  " + IntToStr(counts.Bad) + " refused message(s) kept for a look (see above)");
  int64_t forwarded = static_cast<int64_t>(counts.ForwardedNet) + counts.ForwardedEcho;
  // Copies a stopped run left go out too, and mail held back for a node
  // that was busy, whatever this run found in the inbound.
  if (forwarded > 0 || forwards.HasPackets() || HasSendJobs() || HasHeldMail()) {
    ProcessResult("Bundling Messages", false);
    if (sendable) {
      BundleOutbound(ForwardPacketPath());
      if (TResult tidy = forwards.Tidy(); !tidy)
        WriteLog(2, '!', "  " + tidy.Text() + "; it names packets that are sent (no harm)");
    } else {
      WriteLog(1, '!', "  The link packets in " + ForwardPacketPath() + " wait for the next run");
      BundleOutbound(ForwardPacketPath(), false);
    }
  }
  ProcessResult("|15" + IntToStr(counts.Echo) + " |07echo, |15" + IntToStr(counts.Net) +
                    " |07net, |15" + IntToStr(counts.Dupes) + " |07dupes, |15" +
                    IntToStr(sent) + " |07tossed",
                true);
  ProcessStatus(psDone, true);
  // A flag that stays only has the mailer start another import.
  if (!ClearScanFlag(kEchoMailInFlag)) WriteLog(2, '!', "  Cannot clear the flag " + std::string(kEchoMailInFlag));
}

}  // namespace kelvo
