#include "echomail/direct_netmail.h"

#include <algorithm>
#include <span>
#include <vector>

#include "common/dates.h"
#include "common/net_address.h"
#include "common/paths.h"
#include "common/strings.h"
#include "data/system_config.h"
#include "echomail/busy_flag.h"
#include "echomail/flow_file.h"
#include "echomail/outbound_files.h"
#include "echomail/outbound_names.h"
#include "echomail/pkt_writer.h"
#include "echomail/raw_packet_names.h"
#include "platform/env.h"
#include "runner/status.h"

namespace kelvo {
namespace {

// 0-based slot of the system address that speaks for this system to the
// node: one of the node's zone (AkaForZone), else the packet's destination
// when it is one of ours, else the first.
int OwnAddressFor(const TEchoNodeRec& node, const TPKTReader& reader) {
  if (int slot = AkaForZone(node.Address.Zone, node.Domain.Str()); slot >= 0) return slot;
  int aka = FindAKA(reader.PktDest);
  return aka > 0 ? aka - 1 : 0;
}

TNetAddress HeaderOrigin(const TPktHeader& h) {
  return {h.QMOrigZone, h.OrigNet, h.OrigNode, h.OrigPoint};
}

TResult WriteInto(TPktWriter& w, const TPKTReader& reader, std::span<const std::string> lines,
                  const std::string& via) {
  TResult r = w.WriteMessage(reader.MsgHeader, reader.ToName, reader.FromName, reader.Subject,
                             lines, via);
  // Finish reports a write that failed on the way as well.
  r.Also(w.Finish());
  return r;
}

// A new packet with the message, written whole under a hidden name beside
// it and then given its name, so that no stop leaves a packet cut short
// where the mailer or the bundling takes it; on failure nothing of it is
// left.
TResult WriteNew(TPktWriter& w, const std::string& name, const TPktHeader& header,
                 const TPKTReader& reader, std::span<const std::string> lines,
                 const std::string& via) {
  const std::string temp = JustPath(name) + "." + JustFile(name) + ".tmp";
  if (FileExist(temp)) (void)CurrentEnv()->DeleteFile(temp);  // one a stopped run left
  TResult r = w.Create(temp, header);
  if (!r) return r;
  r = WriteInto(w, reader, lines, via);
  if (r) r = TResult::Of(CurrentEnv()->RenameFile(temp, name), "rename " + temp + " to", name);
  // A packet without its message holds nothing anybody needs.
  if (!r) (void)CurrentEnv()->DeleteFile(temp);
  return r;
}

}  // namespace

TPktHeader DirectPacketHeader(const TEchoNodeRec& node, const TPKTReader& reader) {
  if (FindAKA(HeaderOrigin(reader.PktHeader)) != -1) return reader.PktHeader;
  return MakePktHeader(Config.NetAddress[OwnAddressFor(node, reader)], node.Address,
                       node.PktPassword.Str(), GetNow());
}

std::string ViaLine(const TPKTReader& reader) {
  int k = 0;
  for (int i = 0; i < kMaxAkas; ++i) {
    const TNetAddress& a = Config.NetAddress[i];
    if (!a.IsZero() && (a.Zone == reader.MsgDest.Zone || a.Zone == reader.MsgOrig.Zone)) {
      k = i;
      break;
    }
  }
  Env* env = CurrentEnv();
  CivilTime t = env->UtcTime(env->UnixNow());
  TDateTimeRec utc{static_cast<uint16_t>(t.year), static_cast<uint16_t>(t.month),
                   static_cast<uint16_t>(t.day), static_cast<uint16_t>(t.hour),
                   static_cast<uint16_t>(t.minute), static_cast<uint16_t>(t.second)};
  return "\x01Via " + AddrToStr(Config.NetAddress[k]) + " @" + FormatDate(utc, "YYYYMMDD.HHIISS") +
         ".UTC " + kViaProgram;
}

TResult WriteDirectNetmail(const TEchoNodeRec& node, const TPKTReader& reader, bool add_via) {
  std::string dir = NodeOutboundDir(node);
  std::string base = OutboundBaseName(node.Address);
  std::string via = add_via ? ViaLine(reader) : "";
  // A netmail without INTL is of the zone of the packet it came in; routed
  // on to a system of another zone, it gets the INTL line that keeps its
  // zone (FTS-4001), else the next system takes it for one of its own zone.
  std::vector<std::string> intl;
  std::span<const std::string> lines = reader.Lines;
  auto is_intl = [](const std::string& l) { return l.starts_with(kIntlKludge); };
  if (add_via && node.Address.Zone != reader.MsgDest.Zone &&
      std::none_of(reader.Lines.begin(), reader.Lines.end(), is_intl)) {
    intl.reserve(reader.Lines.size() + 1);
    intl.push_back(kIntlKludge + NodeAddrToStr(reader.MsgDest) + " " + NodeAddrToStr(reader.MsgOrig));
    intl.insert(intl.end(), reader.Lines.begin(), reader.Lines.end());
    lines = intl;
  }
  TPktHeader header = DirectPacketHeader(node, reader);
  TPktWriter w;

  TBusyFlag busy;
  if (!MakePath(dir) || !busy.Acquire(dir, base)) {
    // Held as a link packet of its own, bundled with the next run's mail.
    std::string held = HeldMailPath();
    std::string name = held + FreePacketBase(held, UniquePktName(), IntToStr(node.Index)) + "." +
                       IntToStr(node.Index);
    TResult r = MakePath(held) ? WriteNew(w, name, header, reader, lines, via)
                               : TResult::Fail(LastFileError, "create", held);
    if (r)
      WriteLog(1, '!', "  " + AddrToStr(node.Address) + " is busy; netmail waits in " + name +
                           " for the next run");
    return r;
  }

  std::string file = dir + base + MailPacketExt(node.Flavour);
  if (!FileExist(file)) return WriteNew(w, file, header, reader, lines, via);
  // A packet added to and failed is cut back to what it held (TPktWriter).
  if (w.OpenAppend(file)) return WriteInto(w, reader, lines, via);
  // Not a packet we may add to (too short, damaged, or locked): a new one.
  TRawPacketNames names;
  std::string raw = dir + names.Take(UniquePktName()) + ".pkt";
  if (TResult r = WriteNew(w, raw, header, reader, lines, via); !r) return r;
  WriteLog(1, '!', "  " + file + " does not end like a packet; netmail sent in " + raw);
  const std::string flow = dir + base + FlowFileExt(node.Flavour);
  if (!AddToFlowFile(flow, raw)) {
    // Unlisted, the mailer would never send it: it goes, and the message
    // waits for the next run.
    (void)CurrentEnv()->DeleteFile(raw);
    return TResult::Fail(LastFileError, "list " + raw + " in", flow);
  }
  return TResult();
}

}  // namespace kelvo
