#include "echomail/outgoing_text.h"

#include <algorithm>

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

bool StartsWith(const std::string& s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}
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

  // The SEEN-BY entries go out once each, in text order: gathered as they
  // come, then sorted and made unique.
  std::vector<std::string> path, seen;
  std::string path_net, seen_net;
  jam.BeginTextRead();
  while (!jam.TextDone()) {
    std::string line = jam.NextTextLine(kReadLineLimit);
    if (StartsWith(line, kPathKludge))
      AppendNodeEntries(path, After(line, kPathPrefixLength), path_net);
    else if (StartsWith(line, kSeenByKludge))
      AppendNodeEntries(seen, After(line, kSeenByPrefixLength), seen_net);
    else
      lines.Items.push_back(std::move(line));
  }
  if (netmail) return;

  std::string own = NodeEntry(origin);
  seen.push_back(own);
  if (extras != nullptr) seen.insert(seen.end(), extras->Items.begin(), extras->Items.end());
  std::sort(seen.begin(), seen.end());
  seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
  FormatNodeLines("SEEN-BY: ", seen, lines.Items);
  path.push_back(std::move(own));
  FormatNodeLines("\x01PATH: ", path, lines.Items);
}

}  // namespace kelvo
