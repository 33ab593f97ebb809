/*
 * Collects keyed entries behind owning pointers and orders them in place. AddTop leaves the kept
 * entries unordered and searches them all for the weakest at each full insert, so a caller wanting
 * a ranked list calls Sort afterwards.
 */
#include "reports/quick_sort.h"

#include <new>
#include <utility>

#include "common/strings.h"

namespace kelvo {

bool TQuickSort::Add(const std::string& key, int64_t data) {
  if (Entries.size() >= kMaxEntries) return false;
  std::unique_ptr<TSortEntry> entry(new (std::nothrow) TSortEntry);
  if (!entry) return false;
  entry->Key = ShortStr(key);
  entry->Data = data;
  Entries.push_back(std::move(entry));
  return true;
}

bool TQuickSort::AddTop(const std::string& key, int64_t data, uint16_t limit,
                        uint8_t direction) {
  // With limit 2, direction 1 and keys "5" and "9" held, "7" overwrites "5", while another "5"
  // changes nothing.
  if (Count() < limit) return Add(key, data);
  if (Entries.empty()) return true;  // a limit of 0 keeps nothing
  // The weakest entry; among equal keys the last one.
  int weakest = 1;
  for (int i = 2; i <= Count(); ++i) {
    const std::string& k = At(i)->Key;
    const std::string& w = At(weakest)->Key;
    if (direction == 1 ? k <= w : k >= w) weakest = i;
  }
  TSortEntry& w = *At(weakest);
  // Shortened first, so that the comparison sees the key as it would be stored.
  std::string candidate = ShortStr(key);
  if (direction == 1 ? candidate > w.Key : candidate < w.Key) {
    w.Key = std::move(candidate);
    w.Data = data;
  }
  return true;
}

void TQuickSort::Sort(int first, int last, uint8_t direction) {
  if (first < 1 || last > Count() || first >= last) return;
  int left = first;
  int right = last;
  const std::string pivot = At((first + last) / 2)->Key;
  // Keys compare as unsigned bytes (std::string's traits compare like memcmp).
  auto before = [direction](const std::string& a, const std::string& b) {
    return direction == 1 ? a > b : a < b;
  };
  do {
    while (before(At(left)->Key, pivot)) ++left;
    while (before(pivot, At(right)->Key)) --right;
    // Equal positions also step past each other, which ends the loop. Keys equal to the pivot stop
    // both scans, so neither runs out of the range.
    if (left <= right) {
      std::swap(At(left), At(right));
      ++left;
      --right;
    }
  } while (left <= right);
  if (first < right) Sort(first, right, direction);
  if (left < last) Sort(left, last, direction);
}

}  // namespace kelvo
