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
#include "echomail/pkt_types.h"
#include "runner/globals.h"
#include "runner/status.h"

namespace kelvo {
namespace {


// A link packet is named by an 8-digit hexadecimal base and the decimal
// Index of its node; anything else in the scratch directory is no mail.
bool LinkPacketIndex(const std::string& name, int32_t* index) {
  std::string base = StripExt(name), ext = JustExt(name);
  if (base.size() != 8 || base.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return false;
  if (ext.empty() || ext.find_first_not_of("0123456789") != std::string::npos || ext.size() > 9)
    return false;
  *index = static_cast<int32_t>(StrToInt(ext));
  return true;
}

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
std::string ChooseBundle(TEchoNodeRec& node, const std::string& dir, const TNetAddress& orig) {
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
  node.LastBundleSeq = seq;
  UpdateNode(node);
  return bundle;
}

void BundleOne(const std::string& dir, const std::string& name, bool held) {
  int32_t index = 0;
  TEchoNodeRec node{};
  if (!LinkPacketIndex(name, &index)) {
    if (!held) WriteLog(2, '!', "  " + name + " in the scratch directory is no link packet; not sent");
    return;
  }
  if (!FindNodeByIndex(index, node)) {
    WriteLog(2, '!', "  " + name + " names no node (" + IntToStr(index) + "); not sent");
    return;
  }
  std::string out = NodeOutboundDir(node);
  std::string base = OutboundBaseName(node.Address);
  if (!MakePath(out)) {
    WriteLog(1, '!', "  Cannot create " + out);
    return;
  }
  TBusyFlag busy;
  if (!busy.Acquire(out, base)) {
    if (held) {
      WriteLog(2, '!', "  " + AddrToStr(node.Address) + " is still busy; " + name + " keeps waiting");
      return;
    }
    std::string kept = MoveToFreeName(dir + name, HeldMailPath());
    WriteLog(1, '!', "  " + AddrToStr(node.Address) + " is busy; " + name + " waits in " +
                         (kept.empty() ? dir : HeldMailPath()) + " for the next run");
    return;
  }

  // The packet's name inside a bundle and in the outbound: its base + ".pkt".
  std::string temp = DirSlash(TempPath);
  std::string packet = temp + FreePacketBase(temp, StripExt(name), "pkt") + ".pkt";
  if (!MoveFile(dir + name, packet)) {
    WriteLog(1, '!', "  Cannot rename " + dir + name);
    return;
  }
  TNetAddress orig;
  if (!ReadPacketOrigin(packet, &orig)) {
    WriteLog(2, '!', "  Cannot read the header of " + packet);
    return;
  }
  std::string flow = out + base + FlowFileExt(node.Flavour);
  if (node.ArcType.Empty()) {
    SendRawPacket(packet, out, flow);
    return;
  }

  std::string bundle = ChooseBundle(node, out, orig);
  int64_t before = FileSizeOf(bundle);
  std::string cmd = RunArchiver(temp, bundle, node.ArcType.Str(), packet, adPack);
  WriteLog(3, '-', "  EXEC: " + cmd);
  if (cmd.empty() || !FileExist(bundle) || FileSizeOf(bundle) <= before) {
    // The archiver failed: the packet still goes out, as a raw packet.
    if (FileExist(packet) && SendRawPacket(packet, out, flow))
      WriteLog(1, '!', "  Bundle " + bundle + " was not made; " + JustFile(packet) +
                           " is sent as a raw packet");
    else
      WriteLog(1, '!', "  Bundle " + bundle + " was not made; " + JustFile(packet) + " stays in " + temp);
    if (FileExist(bundle) && FileSizeOf(bundle) > 0) AddToFlowFile(flow, bundle);
    return;
  }
  DeleteFile(packet);
  if (!AddToFlowFile(flow, bundle)) WriteLog(1, '!', "  Cannot list " + bundle + " in " + flow);
}

}  // namespace

void BundleOutbound() {
  // Mail held back from a busy node in an earlier run goes first.
  std::string held = HeldMailPath();
  for (const DirEntry& e : ListDirectory(held))
    if (e.is_regular && !e.hidden) BundleOne(held, e.name, true);
  std::string temp = DirSlash(TempPath);
  for (const DirEntry& e : ListDirectory(temp))
    if (e.is_regular && !e.hidden) BundleOne(temp, e.name, false);
}

}  // namespace kelvo
