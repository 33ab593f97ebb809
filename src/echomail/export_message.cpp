#include "echomail/export_message.h"

#include <algorithm>

#include "common/string_list.h"
#include "common/strings.h"
#include "data/echo_node.h"
#include "data/link_file.h"
#include "echomail/node_lists.h"
#include "echomail/outgoing_text.h"
#include "msgbase/post_message.h"
#include "runner/status.h"

namespace kelvo {

namespace {

TEchoMailLinkRec* FindLink(TEchoMailLinks& links, int32_t index) {
  for (TEchoMailLinkRec& link : links)
    if (link.Node.Index == index) return &link;
  return nullptr;
}

void Deliver(const TLinkMessage& msg, TEchoMailLinkRec& link, const TPDKStringList& lines,
             int32_t& net_count, int32_t& echo_count, TExportResult& result,
             std::string_view body = {}) {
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
  TPreparedExport prepared;
  PrepareEchoExport(base, jam, links, indexes, prepared);
  result = DeliverExport(prepared, links, net_count, echo_count);
}

}  // namespace

void PrepareEchoExport(const TMsgBaseRec& base, TJamBase& jam, const TEchoMailLinks& links,
                       const std::vector<int32_t>& linked, TPreparedExport& out) {
  out.Receivers.clear();
  out.Body.clear();
  out.Bytes = 0;
  if (linked.empty()) {
    out.Lines.Clear();
    return;
  }
  TPDKStringList extra;
  for (int32_t index : linked)
    for (const TEchoMailLinkRec& link : links)
      if (link.Node.Index == index) extra.Add(NodeEntry(link.Node.Address));
  BuildOutgoingText(base, jam, out.Lines, &extra);
  out.Msg = LinkMessageOf(base, jam);
  // A node listed twice in the link file still gets the message once.
  for (int32_t index : linked)
    if (std::find(out.Receivers.begin(), out.Receivers.end(), index) == out.Receivers.end())
      out.Receivers.push_back(index);
  // Packed once for all its receivers.
  PackLinkBody(out.Lines, &out.Body);
  for (const std::string& line : out.Lines.Items) out.Bytes += line.size();
  out.Bytes += out.Body.size();
}

TExportResult DeliverExport(const TPreparedExport& prepared, TEchoMailLinks& links,
                            int32_t& net_count, int32_t& echo_count) {
  TExportResult result;
  for (int32_t index : prepared.Receivers)
    if (TEchoMailLinkRec* link = FindLink(links, index))
      Deliver(prepared.Msg, *link, prepared.Lines, net_count, echo_count, result, prepared.Body);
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
  if (base.NetType == ntNetMail) return ExportMessage(base, jam, links, net_count, echo_count);
  TExportResult result;
  ExportEcho(base, jam, links, linked, net_count, echo_count, result);
  return result;
}

}  // namespace kelvo
