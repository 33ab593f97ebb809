/*
 * Turns the message loaded in a base into copies inside the packets of the nodes that get it.
 * Netmail goes to a single node, found by address or by route, and is composed and written in one
 * go. Echomail takes two steps: PrepareEchoExport composes the texts and sorts out the receivers
 * without writing to a packet, and DeliverExport writes them, so a caller may keep the result in
 * between. Receivers are held as node indexes and looked up in the links again at delivery. Both
 * paths end in Deliver, which gathers packet names and failures in one TExportResult.
 */
#include "echomail/export_message.h"

#include <algorithm>

#include "common/string_list.h"
#include "common/strings.h"
#include "data/echo_node.h"
#include "data/link_file.h"
#include "data/system_config.h"
#include "echomail/node_lists.h"
#include "echomail/outgoing_text.h"
#include "msgbase/post_message.h"
#include "runner/status.h"

namespace kelvo {

namespace {

// Matches the node's own Index, not the position in links. Null means that the node is not among
// the links, which the callers take as not active.
TEchoMailLinkRec* FindLink(TEchoMailLinks& links, int32_t index) {
  for (TEchoMailLinkRec& link : links)
    if (link.Node.Index == index) return &link;
  return nullptr;
}
const TEchoMailLinkRec* FindLink(const TEchoMailLinks& links, int32_t index) {
  for (const TEchoMailLinkRec& link : links)
    if (link.Node.Index == index) return &link;
  return nullptr;
}

// How the PATH lines of a composed message begin.
constexpr std::string_view kPathPrefix = "\x01PATH: ";

// The address this system enters into the SEEN-BY and PATH of a copy for
// zone: a node of ours in that zone, else a point of ours there (which
// enters no SEEN-BY: the base's net/node would name another system of that
// zone), else the one the base speaks with.
TNetAddress GateAddress(uint16_t zone, const TNetAddress& fallback) {
  const TNetAddress* point = nullptr;
  for (const TNetAddress& a : Config.NetAddress) {
    if (a.IsZero() || a.Zone != zone) continue;
    if (a.Point == 0) return a;
    // Only the first point is kept, and the search goes on: a node address further down the list
    // still wins over it.
    if (point == nullptr) point = &a;
  }
  return point != nullptr ? *point : fallback;
}

void Deliver(const TLinkMessage& msg, TEchoMailLinkRec& link, const TPDKStringList& lines,
             int32_t& net_count, int32_t& echo_count, TExportResult& result,
             std::string_view body = {}) {
  // A skipped link leaves result as it was, so it counts neither as a failure nor as a packet that
  // must still be there later.
  switch (WriteLinkMessage(msg, link, lines, net_count, echo_count, body)) {
    case lwWritten:
      result.Packets.push_back(link.LastPacket);
      break;
    case lwFailed:
      result.Failed = true;
      break;
    case lwSkipped:
      break;
  }
}

void ExportNetmail(const TMsgBaseRec& base, TJamBase& jam, TEchoMailLinks& links,
                   int32_t& net_count, int32_t& echo_count, TExportResult& result) {
  const TNetAddress dest = jam.GetDestAddr();
  if (FindAKA(dest) != -1) return;  // for this system: it has arrived
  TEchoNodeRec node;
  // The route is only asked for when no node has the destination address itself.
  bool found = FindNodeByAddress(AddrToStr(dest), node) || FindRouteNode(dest, node);
  TEchoMailLinkRec* link = found ? FindLink(links, node.Index) : nullptr;
  if (link == nullptr) {
    // Written nowhere, it stays unsent: a route added later still takes it.
    std::string why = found ? " (" + AddrToStr(node.Address) + " is not active)" : "";
    WriteLog(1, '!', "  No netmail route " + jam.GetToName() + "@" + AddrToStr(dest) + why + "; #" +
                         IntToStr(jam.CurrentNumber()) + " stays unsent");
    result.NoRoute = true;
    return;
  }
  TPDKStringList lines;
  BuildOutgoingText(base, jam, lines, nullptr);
  Deliver(LinkMessageOf(base, jam), *link, lines, net_count, echo_count, result);
}

void ExportEcho(const TMsgBaseRec& base, TJamBase& jam, TEchoMailLinks& links,
                const std::vector<int32_t>& indexes, int32_t& net_count, int32_t& echo_count,
                TExportResult& result) {
  if (indexes.empty()) return;
  // Composed anew over the one before, whose lines keep their room (there
  // is one thread that exports).
  static thread_local TPreparedExport prepared;
  PrepareEchoExport(base, jam, links, indexes, prepared);
  result = DeliverExport(prepared, links, net_count, echo_count);
}

}  // namespace

bool HasEchoReceiver(const TEchoMailLinks& links, const std::vector<int32_t>& linked,
                     const TNetAddress& orig) {
  for (int32_t index : linked) {
    const TEchoMailLinkRec* link = FindLink(links, index);
    if (link != nullptr && link->Node.Address != orig) return true;
  }
  return false;
}

void PrepareEchoExport(const TMsgBaseRec& base, TJamBase& jam, const TEchoMailLinks& links,
                       const std::vector<int32_t>& linked, TPreparedExport& out,
                       bool even_if_seen) {
  // out may still hold an earlier message. Its receiver lists are emptied before anything else, so
  // that after the early return below DeliverExport writes nothing, although Msg keeps its old
  // content.
  out.Receivers.clear();
  out.Body.clear();
  out.OtherZones.clear();
  out.Bytes = 0;
  // The active nodes, each once, in link file order.
  std::vector<const TEchoMailLinkRec*> to;
  for (int32_t index : linked) {
    const TEchoMailLinkRec* link = FindLink(links, index);
    if (link != nullptr && std::find(to.begin(), to.end(), link) == to.end()) to.push_back(link);
  }
  const TNetAddress orig = jam.GetOrigAddr();
  if (!HasEchoReceiver(links, linked, orig)) {
    out.Lines.Clear();
    return;
  }
  // SEEN-BY is two-dimensional: its entries speak of the zone the message
  // came from.
  const uint16_t zone = orig.Zone;
  TPDKStringList extra;
  for (const TEchoMailLinkRec* link : to)
    if (link->Node.Address.Zone == zone && link->Node.Address.Point == 0)
      extra.Add(NodeEntry(link->Node.Address));
  // This system enters them as it is known in that zone too.
  const TNetAddress base_address = BaseAddress(base);
  // For a base that speaks as zone 2 and a message from zone 1, this is our address in zone 1 if
  // there is one, else the base's address.
  const TNetAddress own = zone == base_address.Zone ? base_address : GateAddress(zone, base_address);
  TSeenByParts parts;
  BuildOutgoingText(base, jam, out.Lines, &extra, &parts, &own);
  out.Msg = LinkMessageOf(base, jam);
  // The binary search in the loop below needs the entries in order.
  SortUniqueEntries(parts.Stored);

  for (const TEchoMailLinkRec* link : to) {
    const TNetAddress& addr = link->Node.Address;
    // Entries of the SEEN-BY carry no zone, so a node of another zone is not looked up there: the
    // same net/node would be a different system. Such nodes are grouped instead, one copy per
    // zone: receivers in zones 3, 3 and 5 make two copies.
    if (addr.Zone != zone) {
      auto copy = std::find_if(out.OtherZones.begin(), out.OtherZones.end(),
                               [&addr](const TZoneCopy& c) { return c.Zone == addr.Zone; });
      if (copy == out.OtherZones.end()) {
        copy = out.OtherZones.emplace(out.OtherZones.end());
        copy->Zone = addr.Zone;
      }
      copy->Receivers.push_back(link->Node.Index);
      continue;
    }
    // A point is not looked up, as it has no SEEN-BY entry of its own. The node the message came
    // from is not dropped by this test either and stays in Receivers.
    if (!even_if_seen && addr.Point == 0 && addr != out.Msg.Orig &&
        std::binary_search(parts.Stored.begin(), parts.Stored.end(), NodeEntry(addr))) {
      if (LogWants(3)) {
        WriteLog(3, '+', "    " + AddrToStr(addr) + " is in the SEEN-BY of " + out.Msg.EchoTag + " #" +
                             IntToStr(out.Msg.Number) + "; not sent there");
      }
      continue;
    }
    out.Receivers.push_back(link->Node.Index);
  }
  // Packed once for all its receivers.
  PackLinkBody(out.Lines, &out.Body);
  for (const std::string& line : out.Lines.Items) out.Bytes += line.size();
  out.Bytes += out.Body.size();

  for (TZoneCopy& copy : out.OtherZones) {
    std::vector<std::string> seen;
    // The address entered in the SEEN-BY here also replaces the last PATH entry below, so both
    // lines of the copy name this system alike.
    const TNetAddress gate = GateAddress(copy.Zone, out.Msg.BaseAddress);
    if (gate.Point == 0) seen.push_back(NodeEntry(gate));
    for (int32_t index : copy.Receivers) {
      // The index was taken from links in the loop above and links has not changed since, so
      // FindLink finds it.
      const TNetAddress& addr = FindLink(links, index)->Node.Address;
      if (addr.Point == 0) seen.push_back(NodeEntry(addr));
    }
    SortUniqueEntries(seen);
    const std::vector<std::string>& all = out.Lines.Items;
    std::vector<std::string>& lines = copy.Lines.Items;
    // The lines before parts.First are shared by all the copies; the SEEN-BY and PATH that follow
    // are built anew for this zone.
    lines.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(parts.First));
    FormatNodeLines("SEEN-BY: ", seen, lines);
    // The PATH as composed, with this system last as it is known there.
    std::vector<std::string> path;
    std::string net;
    // Everything from parts.Path to the end has to be a PATH line, because the prefix is cut off
    // by its length alone. net is declared outside the loop, so what one line leaves in it is
    // there for the next.
    for (size_t i = parts.Path; i < all.size(); ++i)
      AppendNodeEntries(path, std::string_view(all[i]).substr(kPathPrefix.size()), net);
    // A path of 10/1 20/5 with a gate of 30/7 becomes 10/1 30/7. An empty path has no last entry
    // to replace.
    if (!path.empty()) path.back() = NodeEntry(gate);
    FormatNodeLines(kPathPrefix, path, lines);
    PackLinkBody(copy.Lines, &copy.Body);
    for (const std::string& line : lines) out.Bytes += line.size();
    out.Bytes += copy.Body.size();
  }
}

TExportResult DeliverExport(const TPreparedExport& prepared, TEchoMailLinks& links,
                            int32_t& net_count, int32_t& echo_count) {
  TExportResult result;
  // A node that has gone from links since the message was prepared is passed over without being
  // counted as failed.
  for (int32_t index : prepared.Receivers)
    if (TEchoMailLinkRec* link = FindLink(links, index))
      Deliver(prepared.Msg, *link, prepared.Lines, net_count, echo_count, result, prepared.Body);
  for (const TZoneCopy& copy : prepared.OtherZones)
    for (int32_t index : copy.Receivers)
      if (TEchoMailLinkRec* link = FindLink(links, index))
        Deliver(prepared.Msg, *link, copy.Lines, net_count, echo_count, result, copy.Body);
  return result;
}

TExportResult ExportMessage(const TMsgBaseRec& base, TJamBase& jam, TEchoMailLinks& links,
                            int32_t& net_count, int32_t& echo_count) {
  TExportResult result;
  if (base.NetType == ntNetMail)
    ExportNetmail(base, jam, links, net_count, echo_count, result);
  else
    ExportEcho(base, jam, links, ReadLinks(LinkFileName(base)), net_count, echo_count, result);
  return result;
}

TExportResult ExportMessage(const TMsgBaseRec& base, TJamBase& jam, TEchoMailLinks& links,
                            const std::vector<int32_t>& linked, int32_t& net_count,
                            int32_t& echo_count) {
  // linked is of no use to netmail. The other overload calls ExportEcho by itself, so the two
  // cannot call each other in a circle.
  if (base.NetType == ntNetMail) return ExportMessage(base, jam, links, net_count, echo_count);
  TExportResult result;
  ExportEcho(base, jam, links, linked, net_count, echo_count, result);
  return result;
}

}  // namespace kelvo
