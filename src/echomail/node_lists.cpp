#include "echomail/node_lists.h"

#include <algorithm>

#include "common/strings.h"

namespace kelvo {

namespace {
constexpr size_t kMaxNetText = 10;
constexpr size_t kMaxNodeLine = 79;
}  // namespace

std::string NodeEntry(const TNetAddress& addr) {
  return IntToStr(addr.Net) + "/" + IntToStr(addr.Node);
}

void ParseNodeList(TPDKStringList& list, std::string_view text, std::string& last_net, bool unique) {
  size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(at, end - at);
    at = end;
    std::string entry;
    size_t slash = word.find('/');
    if (slash != std::string_view::npos) {
      last_net = std::string(word.substr(0, std::min(slash, kMaxNetText)));
      entry = std::string(word);
    } else {
      entry = last_net + "/" + std::string(word);
    }
    if (unique)
      list.AddUnique(entry);
    else
      list.Add(entry);
  }
}

void FormatNodeLines(const std::string& prefix, const TPDKStringList& list, TPDKStringList& lines) {
  std::string line = prefix;
  std::string previous_net;
  for (int i = 0; i < list.Count(); ++i) {
    std::string entry = list[i];
    size_t slash = entry.find('/');
    std::string net = slash == std::string::npos ? entry : entry.substr(0, slash + 1);
    if (net == previous_net)
      entry = slash == std::string::npos ? "" : entry.substr(slash + 1);
    else
      previous_net = net;
    if (line.size() + entry.size() >= kMaxNodeLine) {
      lines.Add(line);
      line = prefix + entry;
    } else if (i == 0) {
      line += entry;
    } else {
      line += " " + entry;
    }
  }
  lines.Add(line);
}

}  // namespace kelvo
