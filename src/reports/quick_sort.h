// TQuickSort is the bounded sorter of the top lists: entries of a text key
// and a number, added freely or kept to the best few with AddTop, then put
// in order by an in-place quicksort. Keys compare byte by byte; the sort is
// not stable. Positions count from 1.
#ifndef KELVO_REPORTS_QUICK_SORT_H_
#define KELVO_REPORTS_QUICK_SORT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kelvo {

struct TSortEntry {
  std::string Key;  // at most 255 characters
  int64_t Data = 0;
};

class TQuickSort {
 public:
  static constexpr uint16_t kMaxEntries = 10000;

  TQuickSort() = default;
  TQuickSort(const TQuickSort&) = delete;
  TQuickSort& operator=(const TQuickSort&) = delete;
  ~TQuickSort() = default;

  uint16_t Count() const { return static_cast<uint16_t>(Entries.size()); }
  // Entry at position i, 1 <= i <= Count().
  const TSortEntry& Entry(uint16_t i) const { return *Entries[i - 1]; }

  void Clear() { Entries.clear(); }
  // False when no memory is left or the sorter already holds kMaxEntries.
  bool Add(const std::string& key, int64_t data);
  // Keeps at most limit entries, the best by direction (1 = greatest keys,
  // 0 = smallest): below the limit the entry is added; at it, the new entry
  // takes the place of the weakest when its key beats it strictly. False
  // only when adding failed.
  bool AddTop(const std::string& key, int64_t data, uint16_t limit, uint8_t direction);
  // Orders positions first..last: 1 = descending, 0 = ascending.
  void Sort(int first, int last, uint8_t direction);

 private:
  // The entry at 1-based position i.
  std::unique_ptr<TSortEntry>& At(int i) { return Entries[static_cast<size_t>(i - 1)]; }

  std::vector<std::unique_ptr<TSortEntry>> Entries;
};

}  // namespace kelvo

#endif  // KELVO_REPORTS_QUICK_SORT_H_
