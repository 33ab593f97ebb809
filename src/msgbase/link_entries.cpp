#include "msgbase/link_entries.h"

#include <vector>

namespace kelvo {
namespace {

constexpr uint32_t kNoCrc = 0xFFFFFFFF;

// CRC to group, open addressing in one array sized once for at most n keys:
// no allocation per key and no growing, so a base twice the size takes
// twice the time.
class TCrcIndex {
 public:
  explicit TCrcIndex(size_t n) {
    size_t cap = 16;
    while (cap < 2 * n) cap <<= 1;
    Slots.assign(cap, Slot{0, kFree});
    Mask = cap - 1;
  }
  // The group of crc; a crc not there yet gets group (and *fresh).
  uint32_t Add(uint32_t crc, uint32_t group, bool* fresh) {
    for (size_t i = Home(crc);; i = (i + 1) & Mask) {
      Slot& s = Slots[i];
      if (s.Group == kFree) {
        s = Slot{crc, group};
        *fresh = true;
        return group;
      }
      if (s.Crc == crc) {
        *fresh = false;
        return s.Group;
      }
    }
  }
  bool Find(uint32_t crc, uint32_t* group) const {
    for (size_t i = Home(crc);; i = (i + 1) & Mask) {
      const Slot& s = Slots[i];
      if (s.Group == kFree) return false;
      if (s.Crc == crc) {
        *group = s.Group;
        return true;
      }
    }
  }

 private:
  static constexpr uint32_t kFree = 0xFFFFFFFF;
  struct Slot {
    uint32_t Crc;
    uint32_t Group;  // kFree: an empty slot
  };
  size_t Home(uint32_t crc) const {
    return static_cast<size_t>((uint64_t{crc} * 0x9E3779B97F4A7C15ull) >> 32) & Mask;
  }

  std::vector<Slot> Slots;
  size_t Mask = 0;
};

// The entries by one of their CRCs: for each CRC the positions that carry
// it, rising. A group's end may be moved down as its positions are dropped.
class TCrcGroups {
 public:
  template <typename Key, typename Keep>
  TCrcGroups(const std::vector<TLinkEntry>& entries, Key key, Keep keep) : Groups(entries.size()) {
    std::vector<uint32_t> group_of(entries.size(), kNone);
    for (size_t i = 0; i < entries.size(); ++i) {
      uint32_t crc = key(entries[i]);
      if (crc == kNoCrc || !keep(entries[i])) continue;
      bool fresh = false;
      const uint32_t g = Groups.Add(crc, static_cast<uint32_t>(Begin.size()), &fresh);
      if (fresh) {
        Begin.push_back(0);
        End.push_back(0);
      }
      group_of[i] = g;
      ++End[g];  // counts for now
    }
    uint32_t at = 0;
    for (size_t g = 0; g < Begin.size(); ++g) {
      Begin[g] = at;
      at += End[g];
      End[g] = Begin[g];
    }
    Positions.resize(at);
    for (size_t i = 0; i < entries.size(); ++i) {
      if (group_of[i] != kNone) Positions[End[group_of[i]]++] = static_cast<uint32_t>(i);
    }
  }

  // The group of crc; false when no entry carries it.
  bool Find(uint32_t crc, uint32_t* group) const { return Groups.Find(crc, group); }

  TCrcIndex Groups;
  std::vector<uint32_t> Begin, End;
  std::vector<uint32_t> Positions;

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFF;
};

// Links reply r to parent p; true when the reply's reply-to was set.
bool Link(std::vector<TLinkEntry>& e, size_t p, size_t r, uint32_t first) {
  if (e[r].ReplyTo != 0) return false;
  const int64_t m = static_cast<int64_t>(e.size());
  const uint32_t reply_number = first + static_cast<uint32_t>(r);
  e[r].ReplyTo = first + static_cast<uint32_t>(p);
  if (e[p].FirstReply == 0) {
    e[p].FirstReply = reply_number;
    return true;
  }
  int64_t b = static_cast<int64_t>(e[p].FirstReply) - first;
  // A reply that is in the chain already (a run that stopped before its
  // reply-to was written) only gets its reply-to: hung on again, it would
  // name itself as its next reply.
  if (b == static_cast<int64_t>(r) || b < 0 || b >= m) return true;
  int steps = 0;
  while (e[static_cast<size_t>(b)].NextReply > 0) {
    if (++steps > kMaxReplyChain) return true;
    b = static_cast<int64_t>(e[static_cast<size_t>(b)].NextReply) - first;
    if (b == static_cast<int64_t>(r) || b < 0 || b >= m) return true;
  }
  e[static_cast<size_t>(b)].NextReply = reply_number;
  return true;
}

}  // namespace

int64_t LinkEntries(std::vector<TLinkEntry>& entries, uint32_t first) {
  // Replies by their REPLY CRC, only those still free to be linked (a
  // reply-to, once set, never goes back to 0, so a linked one drops out for
  // good); parents by their MSGID CRC.
  TCrcGroups replies(
      entries, [](const TLinkEntry& e) { return e.ReplyCrc; },
      [](const TLinkEntry& e) { return e.ReplyTo == 0; });
  TCrcGroups parents(
      entries, [](const TLinkEntry& e) { return e.MsgIdCrc; },
      [](const TLinkEntry&) { return true; });
  int64_t linked = 0;
  uint32_t g = 0;
  for (size_t j = 0; j < entries.size(); ++j) {
    // Every entry that answers j, in order: the ones still free are
    // linked, and the group keeps only those that stay free.
    if (entries[j].MsgIdCrc != kNoCrc && replies.Find(entries[j].MsgIdCrc, &g)) {
      uint32_t keep = replies.Begin[g];
      for (uint32_t i = replies.Begin[g]; i < replies.End[g]; ++i) {
        const uint32_t k = replies.Positions[i];
        if (k != j && Link(entries, j, k, first)) ++linked;
        if (entries[k].ReplyTo == 0) replies.Positions[keep++] = k;
      }
      replies.End[g] = keep;
    }
    // Every entry that j answers, in order, until j is linked: after that
    // linking j again does nothing.
    if (entries[j].ReplyCrc != kNoCrc && entries[j].ReplyTo == 0 &&
        parents.Find(entries[j].ReplyCrc, &g)) {
      for (uint32_t i = parents.Begin[g]; i < parents.End[g] && entries[j].ReplyTo == 0; ++i) {
        const uint32_t k = parents.Positions[i];
        if (k != j && Link(entries, k, j, first)) ++linked;
      }
    }
  }
  return linked;
}

}  // namespace kelvo
