#include "echomail/outgoing_text.h"

#include <algorithm>
#include <cstring>

#include "common/strings.h"
#include "echomail/node_lists.h"
#include "echomail/pkt_types.h"
#include "msgbase/post_message.h"

namespace kelvo {

namespace {

// The SEEN-BY and PATH lines as the base gives them back (with or
// without the blank after the colon: the entries are words).
constexpr std::string_view kPathKludge = "\x01PATH:";
constexpr std::string_view kSeenByKludge = "\x01SEEN-BY:";

bool StartsWith(const std::string& s, std::string_view prefix) {
  return s.size() >= prefix.size() && s[0] == prefix[0] &&
         std::memcmp(s.data(), prefix.data(), prefix.size()) == 0;
}
// A netmail's INTL, FMPT and TOPT lines are written from the addresses it
// is routed by; one stored with the message besides (an editor's) would
// make a second of each, which strict readers refuse.
bool AddressingKludge(const std::string& s) {
  return StartsWith(s, kIntlKludge) || StartsWith(s, kFmptKludge) || StartsWith(s, kToptKludge);
}
std::string_view After(const std::string& s, size_t n) {
  return n < s.size() ? std::string_view(s).substr(n) : std::string_view();
}

}  // namespace

void BuildOutgoingText(const TMsgBaseRec& base, TJamBase& jam, TPDKStringList& lines,
                       const TPDKStringList* extras, TSeenByParts* parts, const TNetAddress* own_address) {
  // The list is filled anew over the strings it holds, so that a list
  // used for one message after another keeps their room.
  std::vector<std::string>& out = lines.Items;
  size_t n = 0;
  auto next = [&out, &n]() -> std::string& {
    if (n == out.size()) out.emplace_back();
    return out[n++];
  };
  next() = jam.GetToName();
  next() = jam.GetFromName();
  next() = jam.GetSubject();

  const bool netmail = base.NetType == ntNetMail;
  TNetAddress origin;
  if (netmail) {
    origin = jam.GetOrigAddr();
    TNetAddress dest = jam.GetDestAddr();
    next() = kIntlKludge + NodeAddrToStr(dest) + " " + NodeAddrToStr(origin);
    if (dest.Point != 0) next() = kToptKludge + IntToStr(dest.Point);
    if (origin.Point != 0) next() = kFmptKludge + IntToStr(origin.Point);
  } else {
    origin = own_address != nullptr ? *own_address : BaseAddress(base);
    next().assign("AREA:").append(base.EchoTag.Str());
  }
  if (jam.HasLocalFlag()) next() = kTidKludge;

  // The SEEN-BY entries go out once each, in text order: gathered as they
  // come, then sorted and made unique. (The lists are kept from one
  // message to the next for their room; there is one thread.)
  static thread_local std::vector<std::string> path, seen;
  path.clear();
  seen.clear();
  std::string path_net, seen_net;
  jam.BeginTextRead();
  while (!jam.TextDone()) {
    std::string& line = next();
    // Every line whole, as it is stored.
    jam.NextTextLine(line);
    if (StartsWith(line, kPathKludge)) {
      AppendNodeEntries(path, After(line, kPathKludge.size()), path_net);
      --n;
    } else if (StartsWith(line, kSeenByKludge)) {
      AppendNodeEntries(seen, After(line, kSeenByKludge.size()), seen_net);
      --n;
    } else if (netmail && AddressingKludge(line)) {
      --n;
    }
  }
  out.resize(n);
  if (netmail) return;

  if (parts != nullptr) parts->Stored = seen;
  std::string own = NodeEntry(origin);
  if (origin.Point == 0) seen.push_back(own);
  if (extras != nullptr) seen.insert(seen.end(), extras->Items.begin(), extras->Items.end());
  SortUniqueEntries(seen);
  if (parts != nullptr) parts->First = out.size();
  FormatNodeLines("SEEN-BY: ", seen, out);
  if (parts != nullptr) parts->Path = out.size();
  path.push_back(std::move(own));
  FormatNodeLines("\x01PATH: ", path, out);
}

}  // namespace kelvo
