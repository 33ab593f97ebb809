/*
 * Searches the list from the front by exact comparison and sorts it in place by recursive
 * partitioning.
 */
#include "common/string_list.h"

#include <utility>

namespace kelvo {

// Returns the index of an equal entry already there, or -1 when s was appended.
int TPDKStringList::AddUnique(const std::string& s) {
  int index = IndexOf(s);
  if (index >= 0) return index;
  Add(s);
  return -1;
}

int TPDKStringList::IndexOf(const std::string& s) const {
  for (int i = 0; i < Count(); ++i) {
    if (Items[static_cast<size_t>(i)] == s) return i;
  }
  return -1;
}

void TPDKStringList::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  Items.erase(Items.begin() + index);
}

void TPDKStringList::Sort(int low, int high, int direction) {
  // A range reaching outside the list is held to the list.
  if (low < 0) low = 0;
  if (high >= Count()) high = Count() - 1;
  if (high <= 0 || low >= high) return;
  // std::string compares bytes as unsigned values, shorter prefix first.
  const std::string pivot = Items[static_cast<size_t>(low + (high - low) / 2)];
  // The pivot is a copy because the swaps below may move the entry it came from.
  int i = low, j = high;
  do {
    if (direction == 0) {
      while (Items[static_cast<size_t>(i)] < pivot) ++i;
      while (pivot < Items[static_cast<size_t>(j)]) --j;
    } else {
      while (Items[static_cast<size_t>(i)] > pivot) ++i;
      while (pivot > Items[static_cast<size_t>(j)]) --j;
    }
    // Entries equal to the pivot are swapped too: both indices then move on, which ends the loop
    // and keeps them inside the range.
    if (i <= j) {
      std::swap(Items[static_cast<size_t>(i)], Items[static_cast<size_t>(j)]);
      ++i;
      --j;
    }
  } while (i <= j);
  if (low < j) Sort(low, j, direction);
  if (i < high) Sort(i, high, direction);
}

void TPDKStringList::SortAscending() { Sort(0, Count() - 1, 0); }

}  // namespace kelvo
