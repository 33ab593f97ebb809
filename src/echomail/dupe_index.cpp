#include "echomail/dupe_index.h"

namespace kelvo {
namespace {

uint64_t PackKey(const TDupeKey& key) {
  return (static_cast<uint64_t>(key.HeaderCrc) << 32) | key.BodyCrc;
}

// The splitmix64 finalizer: CRC values are well spread already, but the
// two halves must both reach the low bits the table uses.
size_t Hash(uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 31;
  return static_cast<size_t>(x);
}

}  // namespace

TDupeIndex::TDupeIndex(uint32_t capacity) {
  // At most half full, so that probe runs stay short.
  size_t size = 16;
  while (size < static_cast<size_t>(capacity) * 2) size <<= 1;
  Table.assign(size, Entry{0, 0});
  Mask = size - 1;
}

size_t TDupeIndex::Find(uint64_t key) const {
  size_t i = Hash(key) & Mask;
  while (Table[i].Occurrences != 0 && Table[i].Key != key) i = (i + 1) & Mask;
  return i;
}

bool TDupeIndex::Contains(const TDupeKey& key) const {
  return Table[Find(PackKey(key))].Occurrences != 0;
}

uint32_t TDupeIndex::Occurrences(const TDupeKey& key) const {
  return Table[Find(PackKey(key))].Occurrences;
}

void TDupeIndex::Insert(const TDupeKey& key) {
  uint64_t k = PackKey(key);
  Entry& e = Table[Find(k)];
  if (e.Occurrences == 0) {
    e.Key = k;
    ++Used;
  }
  ++e.Occurrences;
}

void TDupeIndex::Remove(const TDupeKey& key) {
  size_t i = Find(PackKey(key));
  if (Table[i].Occurrences == 0) return;
  if (--Table[i].Occurrences != 0) return;
  --Used;
  // Backward-shift deletion: pull later members of the cluster into the
  // hole when the hole lies between their home slot and where they are.
  size_t hole = i;
  size_t j = i;
  for (;;) {
    j = (j + 1) & Mask;
    if (Table[j].Occurrences == 0) break;
    size_t home = Hash(Table[j].Key) & Mask;
    bool movable = (j > hole) ? (home <= hole || home > j) : (home <= hole && home > j);
    if (movable) {
      Table[hole] = Table[j];
      hole = j;
    }
  }
  Table[hole] = Entry{0, 0};
}

}  // namespace kelvo
