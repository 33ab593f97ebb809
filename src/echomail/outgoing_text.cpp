#include "echomail/outgoing_text.h"

#include "common/strings.h"
#include "echomail/node_lists.h"
#include "echomail/pkt_types.h"
#include "msgbase/post_message.h"

namespace kelvo {

namespace {

constexpr int kReadLineLimit = 79;
constexpr const char* kPathKludge = "\x01PATH";
constexpr size_t kPathPrefixLength = 7;  // ^A"PATH: "
constexpr const char* kSeenByKludge = "\x01SEEN-BY";
constexpr size_t kSeenByPrefixLength = 10;  // ^A"SEEN-BY: "

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
std::string_view After(const std::string& s, size_t n) {
  return n < s.size() ? std::string_view(s).substr(n) : std::string_view();
}

}  // namespace

void BuildOutgoingText(const TMsgBaseRec& base, TJamBase& jam, TPDKStringList& lines,
                       const TPDKStringList* extras) {
  lines.Clear();
  lines.Add(jam.GetToName());
  lines.Add(jam.GetFromName());
  lines.Add(jam.GetSubject());

  const bool netmail = base.NetType == ntNetMail;
  TNetAddress origin;
  if (netmail) {
    origin = jam.GetOrigAddr();
    TNetAddress dest = jam.GetDestAddr();
    lines.Add("\x01INTL " + AddrToStr(dest) + " " + AddrToStr(origin));
    if (dest.Point != 0) lines.Add("\x01TOPT " + IntToStr(dest.Point));
    if (origin.Point != 0) lines.Add("\x01FMPT " + IntToStr(origin.Point));
  } else {
    origin = BaseAddress(base);
    lines.Add("AREA:" + base.EchoTag.Str());
  }
  if (jam.HasLocalFlag()) lines.Add(kTidKludge);

  TPDKStringList path, seen;
  std::string path_net, seen_net;
  jam.BeginTextRead();
  while (!jam.TextDone()) {
    std::string line = jam.NextTextLine(kReadLineLimit);
    if (StartsWith(line, kPathKludge))
      ParseNodeList(path, After(line, kPathPrefixLength), path_net, false);
    else if (StartsWith(line, kSeenByKludge))
      ParseNodeList(seen, After(line, kSeenByPrefixLength), seen_net, true);
    else
      lines.Add(line);
  }
  if (netmail) return;

  const std::string own = NodeEntry(origin);
  seen.AddUnique(own);
  if (extras != nullptr)
    for (const std::string& e : extras->Items) seen.AddUnique(e);
  seen.SortAscending();
  FormatNodeLines("SEEN-BY: ", seen, lines);
  path.Add(own);
  FormatNodeLines("\x01PATH: ", path, lines);
}

}  // namespace kelvo
