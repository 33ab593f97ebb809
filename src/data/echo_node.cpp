#include "data/echo_node.h"

#include <cstring>

#include "common/file_access.h"
#include "common/strings.h"
#include "data/data_files.h"
#include "data/record_file.h"

namespace kelvo {

namespace {

// The ranges of a node record this program never interprets.
struct UnusedRange {
  size_t offset, size;
};
constexpr UnusedRange kUnusedNodeRanges[] = {
    {offsetof(TEchoNodeRec, Reserved4), sizeof(TEchoNodeRec::Reserved4)},
    {offsetof(TEchoNodeRec, Reserved64), sizeof(TEchoNodeRec::Reserved64)},
    {offsetof(TEchoNodeRec, Reserved361), sizeof(TEchoNodeRec::Reserved361)},
    {offsetof(TEchoNodeRec, Reserved560), sizeof(TEchoNodeRec::Reserved560)},
    {offsetof(TEchoNodeRec, Reserved684), sizeof(TEchoNodeRec::Reserved684)},
};

// Cuts the next token off the front of a mask list: up to a "!" (which
// stays on the list), else up to a blank (which goes), else all of it.
std::string CutToken(std::string& list) {
  std::string token;
  size_t bang = list.find('!');
  size_t blank = list.find(' ');
  if (bang != std::string::npos) {
    token = list.substr(0, bang);
    list.erase(0, bang);
  } else if (blank != std::string::npos) {
    token = list.substr(0, blank);
    list.erase(0, blank + 1);
  } else {
    token.swap(list);
  }
  return token;
}

// A token may hold several blank-separated masks when a "!" follows it
// ("1:* 2:*!2:500/*"): it matches when any of them does, and the exclusion
// applies to all of them.
bool MatchToken(const std::string& token, const TNetAddress& addr) {
  size_t words = WordCount(token, ' ');
  for (size_t i = 1; i <= words; ++i) {
    if (MatchAddressMask(WordGet(i, token, ' '), addr)) return true;
  }
  return false;
}

bool PartMatches(const std::string& part, uint16_t word) {
  std::string p = StripBoth(part, ' ');
  return p.empty() || p == "*" || StrToInt(p) == word;
}

// Characters from..to (1-based, inclusive) of s; empty when to < from.
std::string Between(const std::string& s, size_t from, size_t to) {
  if (to < from) return "";
  return Copy(s, static_cast<int64_t>(from), static_cast<int64_t>(to - from + 1));
}

}  // namespace

std::string EchoNodesFileName() { return DataFileName(kEchoNodesFile); }

TFound LookupNodeByAddress(const std::string& text, TEchoNodeRec& rec) {
  const TFound found = FindRecord<TEchoNodeRec>(
      EchoNodesFileName(), [&](const TEchoNodeRec& r) { return AddrToStr(r.Address) == text; },
      &rec);
  if (found != TFound::kFound) rec = TEchoNodeRec{};
  return found;
}

bool FindNodeByAddress(const std::string& text, TEchoNodeRec& rec) {
  return LookupNodeByAddress(text, rec) == TFound::kFound;
}

TFound LookupNodeByIndex(int32_t index, TEchoNodeRec& rec) {
  return FindRecord<TEchoNodeRec>(
      EchoNodesFileName(), [&](const TEchoNodeRec& r) { return r.Index == index; }, &rec);
}

bool FindNodeInAnyZone(const TNetAddress& addr, TEchoNodeRec& rec) {
  return FindFirstRecord<TEchoNodeRec>(
             EchoNodesFileName(),
             [&](const TEchoNodeRec& r) {
               return r.Address.Net == addr.Net && r.Address.Node == addr.Node &&
                      r.Address.Point == addr.Point;
             },
             &rec) >= 0;
}

bool FindNodeByIndex(int32_t index, TEchoNodeRec& rec) {
  return LookupNodeByIndex(index, rec) == TFound::kFound;
}

bool FindRouteNode(const TNetAddress& addr, TEchoNodeRec& rec) {
  return FindFirstRecord<TEchoNodeRec>(
             EchoNodesFileName(),
             [&](const TEchoNodeRec& r) { return MatchRouteMasks(r.RouteMasks.Str(), addr); },
             &rec) >= 0;
}

bool UpdateNode(const TEchoNodeRec& rec) {
  // One open from the search to the write, so that the record written over
  // is the one that was found.
  TSharedFile file(EchoNodesFileName());
  if (!ResetShared(file, sizeof rec, kShareFull)) return false;
  TEchoNodeRec on_disk;
  int64_t position = 0;
  bool found = false;
  while (ReadRecordShared(file, &on_disk)) {
    if (on_disk.Index == rec.Index) {
      found = true;
      break;
    }
    ++position;
  }
  bool ok = false;
  if (found) {
    TEchoNodeRec out = rec;
    auto* dst = reinterpret_cast<uint8_t*>(&out);
    const auto* src = reinterpret_cast<const uint8_t*>(&on_disk);
    for (const UnusedRange& r : kUnusedNodeRanges) {
      std::memcpy(dst + r.offset, src + r.offset, r.size);
    }
    ok = WriteBytesAt(file, position * static_cast<int64_t>(sizeof out), &out, sizeof out);
  }
  return file.Close() == kIoOk && ok;
}

bool MatchRouteMasks(const std::string& list_text, const TNetAddress& addr) {
  std::string list = StripBoth(list_text, ' ');
  bool result = false;
  while (!list.empty()) {
    std::string token = CutToken(list);
    if (token.empty()) return result;
    bool m = MatchToken(token, addr);
    while (!list.empty() && list[0] == '!' && !token.empty()) {
      list.erase(0, 1);
      token = CutToken(list);
      m = m && !MatchToken(token, addr);
    }
    result = result || m;
  }
  return result;
}

bool MatchAddressMask(const std::string& mask, const TNetAddress& addr) {
  size_t c = Pos(":", mask), s = Pos("/", mask), d = Pos(".", mask);
  if (c == 0) return true;
  size_t end = mask.size();
  std::string zone = Between(mask, 1, c - 1);
  std::string net = Between(mask, c + 1, s == 0 ? end : s - 1);
  std::string node = s == 0 ? "" : Between(mask, s + 1, d == 0 ? end : d - 1);
  std::string point = d == 0 ? "" : Between(mask, d + 1, end);
  return PartMatches(zone, addr.Zone) && PartMatches(net, addr.Net) &&
         PartMatches(node, addr.Node) && PartMatches(point, addr.Point);
}

}  // namespace kelvo
