// TDescLines is the description of one listed file: up to 100 lines of at
// most 120 characters each, as the ".des" store keeps them. Callers own it.
#ifndef KELVO_FILEBASE_DESC_LINES_H_
#define KELVO_FILEBASE_DESC_LINES_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

constexpr int kMaxDescLines = 100;
constexpr size_t kDescLineWidth = 120;

struct TDescLines {
  std::vector<std::string> Lines;

  int Count() const { return static_cast<int>(Lines.size()); }
  bool Full() const { return Count() >= kMaxDescLines; }
  // Appends line cut to 120 characters; false (nothing added) when full.
  bool Add(std::string_view line) {
    if (Full()) return false;
    Lines.emplace_back(line.substr(0, kDescLineWidth));
    return true;
  }
  void Clear() { Lines.clear(); }
  const std::string& operator[](int i) const { return Lines[static_cast<size_t>(i)]; }
};

}  // namespace kelvo

#endif  // KELVO_FILEBASE_DESC_LINES_H_
