#include "echomail/bundle_outbound.h"

#include <string>

#include "common/dates.h"
#include "common/file_access.h"
#include "common/paths.h"
#include "common/strings.h"
#include "data/archive.h"
#include "data/archiver.h"
#include "data/echo_node.h"
#include "echomail/busy_flag.h"
#include "echomail/flow_file.h"
#include "echomail/outbound_files.h"
#include "echomail/outbound_names.h"
#include "echomail/link_packets.h"
#include "echomail/pkt_types.h"
#include "echomail/raw_packet_names.h"
#include "echomail/send_job.h"
#include "runner/globals.h"
#include "runner/status.h"

namespace kelvo {
namespace {

bool ReadPacketOrigin(const std::string& packet, TNetAddress* orig) {
  TSharedFile f(packet);
  if (!ResetShared(f, 1, kShareReadOnly)) return false;
  TPktHeader h;
  size_t got = 0;
  bool ok = BlockReadShared(f, &h, sizeof h, &got) && got == sizeof h;
  f.Close();
  if (!ok) return false;
  *orig = {h.QMOrigZone, h.OrigNet, h.OrigNode, 0};
  return true;
}

// The bundle the packet goes into, advancing the node's bundle state.
std::string ChooseBundle(TEchoNodeRec& node, const std::string& dir, const TNetAddress& orig,
                         TRawPacketNames& names) {
  char seq = IsSequenceChar(node.LastBundleSeq) ? node.LastBundleSeq : '0';
  int day = DayOfWeek(CurrentPackedTime());
  bool continuing = true;
  if (day != node.LastBundleDay) {
    node.LastBundleDay = static_cast<uint8_t>(day);
    seq = '0';
    continuing = false;
  }
  std::string bundle = dir + ArcMailName(orig, node.Address) + "." + BundleDayCode(day) + seq;
  if (continuing) {
    int64_t size = FileSizeOf(bundle);
    // A bundle the mailer has sent (gone or emptied) is never filled again.
    if (size == 0 || (node.MaxArcKB != 0 && size / 1024 > 0.9 * node.MaxArcKB)) {
      bundle = NextBundleName(bundle);
      seq = bundle.back();
    }
  }
  // Names follow the net and node: the addresses of one remote system in
  // two zones would get the same name in their two directories, and the
  // mailer sends both in one session.
  for (int tries = 0; tries < 36 && names.BundleTakenElsewhere(bundle); ++tries) {
    bundle = NextBundleName(bundle);
    seq = bundle.back();
  }
  names.NoteBundle(bundle);
  node.LastBundleSeq = seq;
  // Unsaved, the next bundling starts from the state before: at worst it
  // adds to this bundle, or takes the name after one the mailer has sent.
  if (!UpdateNode(node))
    WriteLog(1, '!', "  Cannot update node " + AddrToStr(node.Address) + " in " + EchoNodesFileName());
  return bundle;
}

// The bundle the job's packet goes into, chosen once: a run that stops
// and finds the note packs it into the same one. False when it cannot be
// noted.
bool IsRawTarget(const std::string& target) { return SameText(JustExt(target), "pkt"); }

bool PlanBundle(const TSendJob& job, TEchoNodeRec& node, const std::string& out,
                const TNetAddress& orig, TRawPacketNames& names, std::string* bundle,
                int64_t* before) {
  // A bundle that shrank or went is one the mailer has taken since: the
  // packet goes into the bundle that follows it.
  if (ReadSendTarget(job, bundle, before) && !IsRawTarget(*bundle) && FileSizeOf(*bundle) >= *before)
    return true;
  *bundle = ChooseBundle(node, out, orig, names);
  *before = FileSizeOf(*bundle);
  if (TResult noted = WriteSendTarget(job, *bundle, *before); !noted) {
    WriteLog(1, '!', "  " + noted.Text() + "; " + JustFile(job.Packet) + " waits in " + job.Dir);
    return false;
  }
  return true;
}

// The name the job's raw packet goes out under, chosen once and noted, so
// that a run that stops finds it listed under that name. Empty (logged)
// when it cannot be noted.
std::string PlanRawPacket(const TSendJob& job, const std::string& out, TRawPacketNames& names) {
  std::string target;
  int64_t before = 0;
  if (ReadSendTarget(job, &target, &before) && IsRawTarget(target) && JustPath(target) == out &&
      !FileExist(target))
    return target;
  target = out + names.Take(StripExt(JustFile(job.Packet))) + ".pkt";
  if (!WriteSendTarget(job, target, 0)) {
    WriteLog(1, '!', "  Cannot write to " + job.Dir + "; " + JustFile(job.Packet) + " waits there");
    return "";
  }
  return target;
}

// Sends the job's packet, with the node's busy flag held. A job that
// fails stays for the next bundling.
void RunJob(const TSendJob& job, TEchoNodeRec& node, const std::string& out, TRawPacketNames& names) {
  if (!FileExist(job.Packet)) {  // sent before a run stopped
    EndSendJob(job);
    return;
  }
  TNetAddress orig;
  if (!ReadPacketOrigin(job.Packet, &orig)) {
    WriteLog(2, '!', "  Cannot read the header of " + job.Packet);
    return;
  }
  std::string flow = out + OutboundBaseName(node.Address) + FlowFileExt(node.Flavour);
  if (node.ArcType.Empty()) {
    std::string target = PlanRawPacket(job, out, names);
    if (!target.empty() && SendRawPacket(job.Packet, target, flow)) EndSendJob(job);
    return;
  }
  std::string bundle;
  int64_t before = 0;
  if (!PlanBundle(job, node, out, orig, names, &bundle, &before)) return;
  // A bundle that grew since the note holds the packet: a run packed it
  // and stopped before it listed the bundle.
  int64_t size = FileSizeOf(bundle);
  if (size <= before) {
    std::string cmd = RunArchiver(job.Dir, bundle, node.ArcType.Str(), job.Packet, adPack);
    WriteLog(3, '-', "  EXEC: " + cmd);
    if (cmd.empty() || !FileExist(bundle) || FileSizeOf(bundle) <= size) {
      // The archiver failed: the packet still goes out, as a raw packet.
      if (SendRawPacket(job.Packet, out + names.Take(StripExt(JustFile(job.Packet))) + ".pkt", flow)) {
        WriteLog(1, '!', "  Bundle " + bundle + " was not made; " + JustFile(job.Packet) +
                             " is sent as a raw packet");
        EndSendJob(job);
      } else {
        // Its note goes: the bundle may grow with other packets, and the
        // next bundling would take it for one that holds this packet.
        std::string waits = JustFile(job.Packet) + " waits in " + job.Dir;
        if (TResult forgot = ForgetSendTarget(job); !forgot) waits += " (" + forgot.Text() + ")";
        WriteLog(1, '!', "  Bundle " + bundle + " was not made; " + waits);
      }
      if (FileExist(bundle) && FileSizeOf(bundle) > 0 && !AddToFlowFile(flow, bundle))
        WriteLog(1, '!', "  Cannot list " + bundle + " in " + flow);
      return;
    }
  }
  // Listed before the packet goes, so that no stop leaves the bundle unlisted.
  if (!AddToFlowFile(flow, bundle)) {
    WriteLog(1, '!', "  Cannot list " + bundle + " in " + flow);
    return;
  }
  EndSendJob(job);
}

enum TOutbound { obReady, obBusy, obFailed };

// The node's outbound directory, made, with its busy flag taken.
TOutbound OpenOutbound(const TEchoNodeRec& node, TBusyFlag& busy, std::string* out) {
  *out = NodeOutboundDir(node);
  if (!MakePath(*out)) {
    WriteLog(1, '!', "  Cannot create " + *out);
    return obFailed;
  }
  return busy.Acquire(*out, OutboundBaseName(node.Address)) ? obReady : obBusy;
}

void ResumeJob(const TSendJob& job, TRawPacketNames& names) {
  TEchoNodeRec node{};
  if (!FindNodeByIndex(job.Index, node)) {
    WriteLog(2, '!', "  " + job.Dir + " names no node (" + IntToStr(job.Index) + "); not sent");
    return;
  }
  TBusyFlag busy;
  std::string out;
  switch (OpenOutbound(node, busy, &out)) {
    case obFailed: return;
    case obBusy:
      WriteLog(2, '!', "  " + AddrToStr(node.Address) + " is busy; " + job.Dir + " keeps waiting");
      return;
    case obReady: break;
  }
  WriteLog(2, '+', "  Sending " + JustFile(job.Packet) + " to " + AddrToStr(node.Address) +
                       ", left on its way by an earlier run");
  RunJob(job, node, out, names);
}

void BundleOne(const std::string& dir, const std::string& name, bool held, TRawPacketNames& names) {
  int32_t index = 0;
  TEchoNodeRec node{};
  if (!ParseLinkPacketName(name, &index)) {
    if (!held) WriteLog(2, '!', "  " + name + " in " + dir + " is no link packet; not sent");
    return;
  }
  if (!FindNodeByIndex(index, node)) {
    WriteLog(2, '!', "  " + name + " names no node (" + IntToStr(index) + "); not sent");
    return;
  }
  TBusyFlag busy;
  std::string out;
  TOutbound state = OpenOutbound(node, busy, &out);
  if (state == obFailed) return;
  if (state == obBusy) {
    if (held) {
      WriteLog(2, '!', "  " + AddrToStr(node.Address) + " is still busy; " + name + " keeps waiting");
      return;
    }
    std::string kept = MoveToFreeName(dir + name, HeldMailPath());
    WriteLog(1, '!', "  " + AddrToStr(node.Address) + " is busy; " + name + " waits in " +
                         (kept.empty() ? dir : HeldMailPath()) + " for the next run");
    return;
  }
  TSendJob job;
  if (!StartSendJob(dir + name, name, &job)) {
    WriteLog(1, '!', "  Cannot move " + dir + name + " into " + SendJobRoot());
    return;
  }
  RunJob(job, node, out, names);
}

}  // namespace

void BundleOutbound(const std::string& dir, bool packets) {
  // Packets an earlier run left on their way go first, then the mail held
  // back from a busy node.
  TRawPacketNames names;
  for (const TSendJob& job : SendJobs()) ResumeJob(job, names);
  std::string held = HeldMailPath();
  for (const DirEntry& e : ListDirectory(held))
    if (e.is_regular && !e.hidden) BundleOne(held, e.name, true, names);
  if (!packets) return;
  std::string from = DirSlash(dir.empty() ? TempPath : dir);
  for (const DirEntry& e : ListDirectory(from))
    if (e.is_regular && !e.hidden) BundleOne(from, e.name, false, names);
}

}  // namespace kelvo
