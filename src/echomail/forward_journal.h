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
// "echofwd.dat": a 16-byte header (signature "KFJ1", the count of packet
// records, the commit number), then one 48-byte record per link packet.
// A journal whose count does not match its size is damaged: it is kept
// aside (echofwd.bad) and not trusted.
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
  char Signature[4];  // 0: "KFJ1"
  uint32_t Count;     // 4: packet records that follow
  uint64_t Seq;       // 8: the commit number, from 1
};
struct TForwardPacketRec {
  PStr<31> Name;       // 0: the link packet's file name
  uint8_t Finished;    // 32: 1 when it ends with the packet's end bytes
  uint8_t Reserved[7];
  int64_t Size;        // 40: its size at the commit
};
#pragma pack(pop)
static_assert(sizeof(TForwardJournalHeader) == 16);
static_assert(offsetof(TForwardJournalHeader, Seq) == 8);
static_assert(sizeof(TForwardPacketRec) == 48);
static_assert(offsetof(TForwardPacketRec, Finished) == 32);
static_assert(offsetof(TForwardPacketRec, Size) == 40);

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
  TResult SaveInPlace(const std::string& bytes);
  const TForwardPacketRec* Find(const std::string& name) const;
  TResult PutBack(const std::string& name, int64_t size, const TForwardPacketRec& rec);

  std::string FileName;
  std::string Dir;
  uint64_t CommitSeq = 0;
  std::vector<TForwardPacketRec> Packets;
  TSharedFile File;      // the journal, open once a commit was written in place
  int64_t FileSize = 0;  // its size then
};

}  // namespace kelvo

#endif  // KELVO_ECHOMAIL_FORWARD_JOURNAL_H_
