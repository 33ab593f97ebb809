// The areas of AreaFix and FileFix: which bases a node may order, their
// lists, and the rescan that sends a base's old messages to the node.
#include <memory>

#include "common/dates.h"
#include "common/strings.h"
#include "data/link_file.h"
#include "data/record_file.h"
#include "data/system_config.h"
#include "echomail/fix_session.h"
#include "echomail/node_lists.h"
#include "echomail/outgoing_text.h"
#include "msgbase/open_base.h"
#include "runner/status.h"

namespace kelvo {

namespace {

// Used by RescanArea when by_default is set and no argument was given: the last 250 messages.
constexpr const char* kDefaultRescan = "R=250";
constexpr size_t kListIndent = 12;

// The system address a base names is one of the node's domain.
bool OfNodeDomain(uint8_t addr_index, const TEchoNodeRec& node) {
  // The index counts from 1, so 1 means NetDomain[0]; 0 would point before the array.
  if (addr_index < 1 || addr_index > kMaxAkas) return false;
  return SameDomain(Config.NetDomain[addr_index - 1].Str(), node.Domain.Str());
}

// The number written right after position at of text (0 when none is).
int64_t NumberAt(const std::string& text, size_t at) {
  // At most nine digits are taken, so 1234567890 is read as 123456789 and the value stays small
  // enough for 32 bits.
  size_t end = at;
  while (end < text.size() && end - at < 9 && text[end] >= '0' && text[end] <= '9') ++end;
  return StrToInt(text.substr(at, end - at));
}

}  // namespace

bool OffersMsgBase(const TMsgBaseRec& base, const TEchoNodeRec& node) {
  return base.NetType == ntEchoMail && !base.EchoTag.Empty() && OfNodeDomain(base.NetAddrIndex, node);
}

bool OffersFileBase(const TFileBaseRec& base, const TEchoNodeRec& node) {
  // The range is checked here as well because NetAddress is indexed before OfNodeDomain makes its
  // own check.
  if (base.EchoTag.Empty() || base.NetAddrIndex < 1 || base.NetAddrIndex > kMaxAkas) return false;
  return !Config.NetAddress[base.NetAddrIndex - 1].IsZero() && OfNodeDomain(base.NetAddrIndex, node);
}

// tag must come in upper case, as only the stored tag is converted before the comparison.
bool TFixSession::FindArea(const std::string& tag) {
  if (Kind == fkArea)
    return FindFirstRecord<TMsgBaseRec>(
               MsgBasesFileName(),
               [&](const TMsgBaseRec& b) { return UpperCase(b.EchoTag.Str()) == tag && OffersMsgBase(b, Node); },
               &Base) >= 0;
  return FindFirstRecord<TFileBaseRec>(
             FileBasesFileName(),
             [&](const TFileBaseRec& b) { return UpperCase(b.EchoTag.Str()) == tag && OffersFileBase(b, Node); },
             &FileBase) >= 0;
}

void TFixSession::ListAreas(TFixListMode mode) {
  AddLine(std::string(" Result: List of all") +
          (mode == lmLinked ? " linked" : mode == lmUnlinked ? " unlinked" : "") + " areas:");
  // With lmLinked the linked areas pass; with lmUnlinked the left side is false, so only those not
  // linked do.
  auto listed = [&](bool linked) { return mode == lmAll || (mode == lmLinked) == linked; };
  const std::string indent(kListIndent, ' ');
  if (Kind == fkArea) {
    ForEachRecord<TMsgBaseRec>(MsgBasesFileName(), 16384, [&](const TMsgBaseRec& b, int64_t) {
      if (OffersMsgBase(b, Node) && listed(IsLinked(b, Node.Index))) AddLine(indent + b.EchoTag.Str());
      return true;
    });
  } else {
    ForEachRecord<TFileBaseRec>(FileBasesFileName(), 16384, [&](const TFileBaseRec& b, int64_t) {
      if (OffersFileBase(b, Node) && listed(IsLinked(b, Node.Index))) AddLine(indent + b.EchoTag.Str());
      return true;
    });
  }
}

void TFixSession::RescanAll() {
  ForEachRecord<TMsgBaseRec>(MsgBasesFileName(), 16384, [&](const TMsgBaseRec& b, int64_t) {
    if (OffersMsgBase(b, Node)) {
      // RescanArea works on the member Base, so each record is copied there first. Bases the node
      // is not linked to return false there and are not counted in Rescanned.
      Base = b;
      RescanArea(true);
    }
    return true;
  });
  Result("Rescanned " + IntToCommaStr(Rescanned) + " bases");
}

// False means that no R= or D= was given or that the node is not linked to Base. A base that
// cannot be opened still returns true and counts as rescanned. When both R= and D= are given, R=
// decides.
bool TFixSession::RescanArea(bool by_default) {
  std::string arg = Argument;
  if (by_default && arg.empty()) arg = kDefaultRescan;
  const std::string upper = UpperCase(arg);
  const size_t r = upper.find("R="), d = upper.find("D=");
  if ((r == std::string::npos && d == std::string::npos) || !IsLinked(Base, Node.Index)) return false;
  Rescanned++;
  WriteLog(2, '+', "  Rescan [" + arg + "] " + Base.EchoTag.Str());

  std::unique_ptr<TJamBase> jam = OpenOrCreateBase(Base);
  if (!jam) {
    WriteLog(1, '!', "  Cannot open " + Base.EchoTag.Str() + " to rescan it");
    return true;
  }
  if (r != std::string::npos) {
    // The last n messages: step back from the highest one that is there.
    int64_t n = NumberAt(upper, r + 2);
    // Stays 1 when n covers all the active messages, which sends the whole base.
    int64_t start = 1;
    if (n < jam->ActiveMsgCount()) {
      jam->SeekFromNumber(jam->HighMsgNumber());
      if (!jam->HasCurrentMsg()) jam->SeekPrevMsg();
      // With messages 3, 5, 8 and 9 and n = 3, it starts on 9 and steps back twice, to 5; then 5,
      // 8 and 9 are sent.
      for (; jam->HasCurrentMsg() && n > 1; --n) jam->SeekPrevMsg();
      if (jam->HasCurrentMsg()) start = jam->CurrentNumber();
    }
    jam->SeekFromNumber(start);
    for (; jam->HasCurrentMsg(); jam->SeekNextMsg())
      if (jam->LoadCurrentMsg() && !jam->HasDeletedFlag()) SendRescanned(*jam);
  } else {
    // The limit is inclusive: with D=30 a message for which DaysAgo gives 30 is sent, one with 31
    // is not.
    const int64_t days = NumberAt(upper, d + 2);
    jam->SeekFromNumber(1);
    for (; jam->HasCurrentMsg(); jam->SeekNextMsg())
      if (jam->LoadCurrentMsg() && !jam->HasDeletedFlag() &&
          DaysAgo(DateTextToJulian(jam->GetWrittenText()), 1) <= days)
        SendRescanned(*jam);
  }
  jam->CloseBase();
  return true;
}

// The node asked for the messages: they go even where their SEEN-BY
// lists it.
void TFixSession::SendRescanned(TJamBase& jam) {
  // A list of one index makes this node the only receiver, so the other nodes linked to the base
  // get no second copy. A message that came from this very node has no receiver and is not
  // composed. Rescan is used again for each message, so it has to be delivered before the next one
  // is prepared.
  PrepareEchoExport(Base, jam, Links, {Node.Index}, Rescan, true);
  DeliverExport(Rescan, Links, NetCount, EchoCount);
}

}  // namespace kelvo
