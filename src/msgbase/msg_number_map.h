// TMsgNumberMap: the old and the new number of every message a pack copied,
// in copy order (so the old numbers rise), and the two ways the pack looks
// a number up in it.
#ifndef KELVO_MSGBASE_MSG_NUMBER_MAP_H_
#define KELVO_MSGBASE_MSG_NUMBER_MAP_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelvo {

class TMsgNumberMap {
 public:
  TMsgNumberMap() = default;
  TMsgNumberMap(const TMsgNumberMap&) = delete;
  TMsgNumberMap& operator=(const TMsgNumberMap&) = delete;

  // Old numbers are added rising.
  void Add(uint32_t old_number, uint32_t new_number);
  size_t Count() const { return Entries.size(); }

  // The new number of a copied message; 0 for one that is gone (a reply
  // link or an export mark pointing at it then points at nothing).
  uint32_t MapExact(uint32_t old_number) const;
  // A last-read number: the new number of the nearest copied message at or
  // below it, 0 when there is none. A user who had read up to a message
  // that is gone has read up to the one before it, and no further, so no
  // later message counts as read.
  uint32_t MapLastRead(uint32_t old_number) const;

 private:
  struct Entry {
    uint32_t Old;
    uint32_t New;
  };
  // The last entry whose old number is at most n; -1 when none is.
  int64_t AtOrBelow(uint32_t n) const;

  std::vector<Entry> Entries;
};

}  // namespace kelvo

#endif  // KELVO_MSGBASE_MSG_NUMBER_MAP_H_
