// Matching replies to the messages they answer, for LinkMessages: one
// entry per message header of a base, in ".jhr" order (entry k is message
// k + the base's first number), with the MSGID and REPLY CRCs of its
// header and the three reply fields that linking fills in.
//
// Entry b answers entry a when a is not b and a's MSGID CRC equals b's
// REPLY CRC. The links are exactly those of visiting every pair: for each
// entry j in order, first each entry that answers j, in order, is linked
// to j; then j is linked to each entry that it answers, in order. Here the
// entries are indexed by their CRCs instead, so a base is linked in time
// linear in its size, visiting the pairs that can change anything in that
// same order.
#ifndef KELVO_MSGBASE_LINK_ENTRIES_H_
#define KELVO_MSGBASE_LINK_ENTRIES_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelvo {

struct TLinkEntry {
  uint32_t MsgIdCrc = 0xFFFFFFFF;  // 0xFFFFFFFF: no MSGID
  uint32_t ReplyCrc = 0xFFFFFFFF;  // 0xFFFFFFFF: no REPLY
  uint32_t ReplyTo = 0;
  uint32_t FirstReply = 0;
  uint32_t NextReply = 0;
};

// A chain of next replies is followed this far, and no further.
constexpr int kMaxReplyChain = 1000;

// Links every reply of entries, numbers being entry + first. Linking a
// reply to its parent: a reply that already answers something is left
// alone; otherwise its reply-to becomes the parent (which counts as
// linked), and it becomes the parent's first reply or is hung at the end
// of the parent's chain of next replies, unless that chain leaves the
// entries, holds the reply already, loops or is longer than
// kMaxReplyChain. The number of replies linked.
int64_t LinkEntries(std::vector<TLinkEntry>& entries, uint32_t first);

}  // namespace kelvo

#endif  // KELVO_MSGBASE_LINK_ENTRIES_H_
