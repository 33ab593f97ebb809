#include "msgbase/link_entries.h"

#include <vector>

namespace kelvo {
namespace {

constexpr uint32_t kNoCrc = 0xFFFFFFFF;

// The entries by one of their CRCs, in buckets by the CRC's hash: each
// bucket lists the positions of its entries, rising, and an entry's CRC is
// looked up in the entries themselves. Four bytes a position and one or
// two a bucket, sized once: a base twice the size takes twice the time and
// twice the room. With shrinking, a bucket's end may be moved down as
// positions drop out.
class TCrcBuckets {
 public:
  template <typename Key, typename Keep>
  TCrcBuckets(const std::vector<TLinkEntry>& entries, Key key, Keep keep, bool shrinking) {
    size_t keys = 0;
    for (const TLinkEntry& e : entries)
      if (key(e) != kNoCrc && keep(e)) ++keys;
    size_t buckets = 1;
    while (buckets < keys / 4) buckets <<= 1;
    Mask = buckets - 1;
    // Counted, then placed in order: each bucket's positions rise.
    Begin.assign(buckets + 1, 0);
    for (const TLinkEntry& e : entries)
      if (key(e) != kNoCrc && keep(e)) ++Begin[Bucket(key(e)) + 1];
    for (size_t b = 0; b < buckets; ++b) Begin[b + 1] += Begin[b];
    End.assign(Begin.begin(), Begin.end() - 1);
    Positions.resize(keys);
    for (size_t i = 0; i < entries.size(); ++i) {
      const TLinkEntry& e = entries[i];
      if (key(e) != kNoCrc && keep(e)) Positions[End[Bucket(key(e))]++] = static_cast<uint32_t>(i);
    }
    if (!shrinking) std::vector<uint32_t>().swap(End);
  }

  size_t Bucket(uint32_t crc) const {
    return static_cast<size_t>((uint64_t{crc} * 0x9E3779B97F4A7C15ull) >> 32) & Mask;
  }
  uint32_t First(size_t b) const { return Begin[b]; }
  uint32_t Last(size_t b) const { return End.empty() ? Begin[b + 1] : End[b]; }

  std::vector<uint32_t> Begin, End;
  std::vector<uint32_t> Positions;

 private:
  size_t Mask = 0;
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
  TCrcBuckets replies(
      entries, [](const TLinkEntry& e) { return e.ReplyCrc; },
      [](const TLinkEntry& e) { return e.ReplyTo == 0; }, true);
  TCrcBuckets parents(
      entries, [](const TLinkEntry& e) { return e.MsgIdCrc; },
      [](const TLinkEntry&) { return true; }, false);
  int64_t linked = 0;
  for (size_t j = 0; j < entries.size(); ++j) {
    // Every entry that answers j, in order: the ones still free are
    // linked, and the bucket keeps only those that stay free.
    const uint32_t msgid = entries[j].MsgIdCrc;
    if (msgid != kNoCrc) {
      const size_t b = replies.Bucket(msgid);
      uint32_t keep = replies.First(b);
      for (uint32_t i = replies.First(b); i < replies.Last(b); ++i) {
        const uint32_t k = replies.Positions[i];
        if (entries[k].ReplyCrc == msgid && k != j && Link(entries, j, k, first)) ++linked;
        if (entries[k].ReplyTo == 0) replies.Positions[keep++] = k;
      }
      replies.End[b] = keep;
    }
    // Every entry that j answers, in order, until j is linked: after that
    // linking j again does nothing.
    const uint32_t reply = entries[j].ReplyCrc;
    if (reply != kNoCrc && entries[j].ReplyTo == 0) {
      const size_t b = parents.Bucket(reply);
      for (uint32_t i = parents.First(b); i < parents.Last(b) && entries[j].ReplyTo == 0; ++i) {
        const uint32_t k = parents.Positions[i];
        if (entries[k].MsgIdCrc == reply && k != j && Link(entries, k, j, first)) ++linked;
      }
    }
  }
  return linked;
}

}  // namespace kelvo
