#include "echomail/node_lists.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "common/strings.h"

namespace kelvo {

namespace {
constexpr size_t kMaxNetText = 10;
constexpr size_t kMaxNodeLine = 79;
}  // namespace

std::string NodeEntry(const TNetAddress& addr) {
  // Made for every link of every message: written in place, not joined
  // from numbers turned into strings.
  char text[16];
  char* end = std::to_chars(text, text + 5, addr.Net).ptr;
  *end++ = '/';
  end = std::to_chars(end, end + 5, addr.Node).ptr;
  return std::string(text, end);
}

void AppendNodeEntries(std::vector<std::string>& entries, std::string_view text, std::string& last_net) {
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
    size_t slash = word.find('/');
    if (slash != std::string_view::npos) {
      last_net.assign(word.substr(0, std::min(slash, kMaxNetText)));
      entries.emplace_back(word);
    } else {
      std::string& entry = entries.emplace_back();
      entry.reserve(last_net.size() + 1 + word.size());
      entry.append(last_net).append(1, '/').append(word);
    }
  }
}

void ParseNodeList(TPDKStringList& list, std::string_view text, std::string& last_net, bool unique) {
  std::vector<std::string> entries;
  AppendNodeEntries(entries, text, last_net);
  for (std::string& entry : entries) {
    if (unique)
      list.AddUnique(entry);
    else
      list.Add(entry);
  }
}

void FormatNodeLines(std::string_view prefix, const std::vector<std::string>& entries,
                     std::vector<std::string>& lines) {
  std::string line(prefix);
  std::string_view previous_net;
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string_view full = entries[i];
    std::string_view entry = full;
    size_t slash = entry.find('/');
    std::string_view net = slash == std::string_view::npos ? entry : entry.substr(0, slash + 1);
    if (net == previous_net)
      entry = slash == std::string_view::npos ? std::string_view() : entry.substr(slash + 1);
    else
      previous_net = net;
    if (line.size() + entry.size() >= kMaxNodeLine) {
      // A new line names its net again: readers take each line on its own.
      lines.push_back(std::move(line));
      line.assign(prefix).append(full);
    } else {
      if (i != 0) line.push_back(' ');
      line.append(entry);
    }
  }
  lines.push_back(std::move(line));
}

void SortUniqueEntries(std::vector<std::string>& entries) {
  // Entries of up to 16 bytes, none of them NUL, compare as their bytes
  // padded with NULs to 16 and read as two big-endian numbers: a shorter
  // prefix pads with 0 where the longer has a byte above it.
  struct Key {
    uint64_t Hi, Lo;
    uint32_t At;
  };
  // Kept from one call to the next for their room; there is one thread.
  static thread_local std::vector<Key> keys;
  static thread_local std::vector<std::string> sorted;
  keys.clear();
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string& e = entries[i];
    if (e.size() > 16 || e.find('\0') != std::string::npos) {
      std::sort(entries.begin(), entries.end());
      entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
      return;
    }
    uint8_t bytes[16] = {};
    std::memcpy(bytes, e.data(), e.size());
    uint64_t hi = 0, lo = 0;
    for (int b = 0; b < 8; ++b) hi = hi << 8 | bytes[b];
    for (int b = 8; b < 16; ++b) lo = lo << 8 | bytes[b];
    keys.push_back({hi, lo, static_cast<uint32_t>(i)});
  }
  std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    return a.Hi != b.Hi ? a.Hi < b.Hi : a.Lo < b.Lo;
  });
  sorted.clear();
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i > 0 && keys[i].Hi == keys[i - 1].Hi && keys[i].Lo == keys[i - 1].Lo) continue;
    sorted.push_back(std::move(entries[keys[i].At]));
  }
  entries.swap(sorted);
}

void FormatNodeLines(const std::string& prefix, const TPDKStringList& list, TPDKStringList& lines) {
  FormatNodeLines(std::string_view(prefix), list.Items, lines.Items);
}

}  // namespace kelvo
