// TForwardJournal keeps the copies that the echomail import forwards safe
// across a run that is killed. The import writes them into link packets in
// the system directory's "outlink/", which no start empties (unlike the
// scratch directory), and bundles them at the end of the run. Each time it
// has finished a packet, before it deletes the packet, Commit writes out
// the link packets and records the size of each in "echofwd.dat" in the
// data directory, under a new commit number.
//
// A later run first puts the link packets back as the last commit left
// them (Recover): each is cut to its committed size and ended there, and a
// packet the commit does not know (begun after it) goes. What was cut off
// are the copies of messages whose packet was not finished: the toss
// journal's record of that packet lists the messages it stored since the
// commit it names (TForwardRefs), and while this journal still stands at
// that commit, the import forwards them again. So a forwarded copy is never
// lost and never sent twice.
//
// "echofwd.dat" holds one or two commits, each a 16-byte header (signature
// "KFJ2", the count of packet records, the commit number), one 48-byte
// record per link packet, and a 12-byte end: the number of the save (every
// commit and tidying is one more) and the JAM CRC-32 of all before it in
// the commit. A commit of
// at most one slot (kForwardSlotBytes) is written in place into the slot
// (at 0 or at kForwardSlotBytes) that does not hold the last one, so a
// write that fails or is cut short (a full disk writes part of it) spoils
// only the commit being made, never the one before; a larger commit
// replaces the file as a whole. The commit read is the sound one with the
// highest save number. A journal with no sound commit is damaged: it is kept
// aside (echofwd.bad) and not trusted. A journal of an earlier version
// ("KFJ1": one commit without a CRC, its count matching its size) is read
// as its one commit and replaced as a whole by the next.
//
// A link packet that fails while the import writes it is left as it is
// (link_packets.h); the import then stops, and Recover puts it back as the
// last commit left it before the bundling, so that it goes out with the
// copies committed to it and the rest are forwarded again by a later run.
#ifndef KELVO_ECHOMAIL_FORWARD_JOURNAL_H_
#define KELVO_ECHOMAIL_FORWARD_JOURNAL_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/file_access.h"
#include "common/pstring.h"
#include "common/result.h"
#include "data/at_rest_files.h"
#include "echomail/link_packets.h"

namespace kelvo {

#pragma pack(push, 1)
struct TForwardJournalHeader {
  char Signature[4];  // 0: "KFJ2" ("KFJ1" of an earlier version)
  uint32_t Count;     // 4: packet records that follow
  uint64_t Seq;       // 8: the commit number, from 1
};
struct TForwardPacketRec {
  PStr<31> Name;       // 0: the link packet's file name
  uint8_t Finished;    // 32: 1 when it ends with the packet's end bytes
  uint8_t Reserved[7];
  int64_t Size;        // 40: its size at the commit
};
static_assert(sizeof(TForwardJournalHeader) == 16);
static_assert(offsetof(TForwardJournalHeader, Seq) == 8);
static_assert(sizeof(TForwardPacketRec) == 48);
static_assert(offsetof(TForwardPacketRec, Finished) == 32);
static_assert(offsetof(TForwardPacketRec, Size) == 40);
struct TForwardCommitEnd {
  uint64_t Save;       // 0: the number of the save, from 1
  uint32_t Crc;        // 8: JamCrc of the commit's header and records
};
#pragma pack(pop)
static_assert(sizeof(TForwardCommitEnd) == 12);
// The size of a slot of echofwd.dat (a page: one write each).
constexpr size_t kForwardSlotBytes = 4096;

// The last commit of the bytes of a forwarding journal; false when none is
// sound (a damaged journal).
struct TForwardCommit {
  uint64_t Seq = 0;
  uint64_t Save = 0;    // 0 in a "KFJ1" journal
  std::vector<TForwardPacketRec> Packets;
  int Slot = -1;        // 0 or 1 of a journal of slots; -1 of a "KFJ1" one
  size_t Extent = 0;    // the end of its bytes in the file
};
bool ReadForwardCommit(const std::string& bytes, TForwardCommit* commit);

class TForwardJournal {
 public:
  // The journal file_name of the link packets in dir (with "/").
  TForwardJournal(std::string file_name, std::string dir);
  TForwardJournal(const TForwardJournal&) = delete;
  TForwardJournal& operator=(const TForwardJournal&) = delete;

  // Reads the journal and puts the link packets back as its last commit
  // left them. Fails (the cause logged here for each packet) when a packet
  // could not be put back: the packets are not to be sent then.
  TResult Recover();
  // The number of the last commit; 0 before the first.
  uint64_t Seq() const { return CommitSeq; }
  // Writes out what the links' open packets hold and records every link
  // packet of the directory with its size under a new commit number. Fails
  // when a link's packet failed (now or before) or the journal could not be
  // written; the journal then stays at the last commit.
  TResult Commit(TEchoMailLinks& links);
  // After the bundling: forgets the packets that are gone (the commit
  // number stays).
  TResult Tidy();
  // Whether link packets wait in the directory.
  bool HasPackets() const;

 private:
  TResult Load();
  TResult Save(uint64_t seq, const std::vector<TForwardPacketRec>& packets);
  TResult SaveInPlace(const std::string& bytes, int slot);
  const TForwardPacketRec* Find(const std::string& name) const;
  TResult PutBack(const std::string& name, int64_t size, const TForwardPacketRec& rec);

  std::string FileName;
  std::string Dir;
  uint64_t CommitSeq = 0;
  std::vector<TForwardPacketRec> Packets;
  TSharedFile File;      // the journal, open once a commit was written in place
  // Where the last commit lies in the file as this run knows it; -1 when
  // the file is not known to be a journal of slots (the next commit
  // replaces it whole).
  int LastSlot = -1;
  size_t LastExtent = 0;
  uint64_t Saves = 0;  // the save number of the last commit
};

}  // namespace kelvo

#endif  // KELVO_ECHOMAIL_FORWARD_JOURNAL_H_
