/*
 * Looks numbers up by binary search in a vector that Add only appends to and never sorts, so both
 * lookups depend on old numbers being added in rising order.
 */
#include "msgbase/msg_number_map.h"

#include <algorithm>

namespace kelvo {

void TMsgNumberMap::Add(uint32_t old_number, uint32_t new_number) {
  Entries.push_back({old_number, new_number});
}

int64_t TMsgNumberMap::AtOrBelow(uint32_t n) const {
  // With old numbers 3, 5 and 9, n = 6 lands on the 9 at index 2, so the result is 1; n = 2 gives
  // -1.
  auto it = std::upper_bound(Entries.begin(), Entries.end(), n,
                             [](uint32_t v, const Entry& e) { return v < e.Old; });
  return static_cast<int64_t>(it - Entries.begin()) - 1;
}

uint32_t TMsgNumberMap::MapExact(uint32_t old_number) const {
  int64_t i = AtOrBelow(old_number);
  return i >= 0 && Entries[static_cast<size_t>(i)].Old == old_number
             ? Entries[static_cast<size_t>(i)].New
             : 0;
}

uint32_t TMsgNumberMap::MapLastRead(uint32_t old_number) const {
  if (old_number == 0) return 0;
  int64_t i = AtOrBelow(old_number);
  return i >= 0 ? Entries[static_cast<size_t>(i)].New : 0;
}

}  // namespace kelvo
