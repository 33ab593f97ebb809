// TDupeIndex counts how often each dupe key occurs in the duplicate ring, so
// that a lookup costs the same whether the ring holds ten keys or 250,000.
// It is an open-addressing hash table with linear probing, sized once for
// the ring's capacity; removing a key's last occurrence shifts its cluster
// back, so there are no tombstones and lookups never slow down.
#ifndef KELVO_ECHOMAIL_DUPE_INDEX_H_
#define KELVO_ECHOMAIL_DUPE_INDEX_H_

#include <cstdint>
#include <vector>

#include "echomail/pkt_types.h"

namespace kelvo {

class TDupeIndex {
 public:
  // Room for at least capacity different keys.
  explicit TDupeIndex(uint32_t capacity);
  TDupeIndex(const TDupeIndex&) = delete;
  TDupeIndex& operator=(const TDupeIndex&) = delete;

  bool Contains(const TDupeKey& key) const;
  // How many times the key is held.
  uint32_t Occurrences(const TDupeKey& key) const;
  void Insert(const TDupeKey& key);
  // Forgets one occurrence; nothing when the key is not held.
  void Remove(const TDupeKey& key);
  uint32_t DistinctKeys() const { return Used; }

 private:
  struct Entry {
    uint64_t Key;
    uint32_t Occurrences;  // 0 = free slot
  };
  size_t Find(uint64_t key) const;  // its slot, or the free slot it would take

  std::vector<Entry> Table;
  size_t Mask;
  uint32_t Used = 0;
};

}  // namespace kelvo

#endif  // KELVO_ECHOMAIL_DUPE_INDEX_H_
