// TTossJournal remembers how far the echomail import got with each packet,
// so that a packet is never tossed twice in part: after a run that was
// killed, or one that kept a packet because a message could not be stored,
// the next run goes on with the messages that were not handled yet.
//
// "echotoss.dat" in the data directory holds one record per packet in
// progress. The import stores a packet's messages in batches that reach the
// bases together; before a batch goes out, its packet's record is written
// with the stores it holds (for each: the message, its base, the number the
// base gives it, its date and dupe key), and once they are in the bases and
// the duplicate ring on disk holds their keys, the record is written again
// with the packet's progress and no stores. A later run that finds stores
// in a record looks into their bases to learn which happened, and forwards
// again those whose forwarded copies the link packets lost (see
// ForwardSeq). Records of packets that are gone are dropped when the
// journal is loaded and closed. A record whose counts do not fit its
// arrays is damaged: the file is copied aside (echotoss.bad), and the
// record is never used.
#ifndef KELVO_ECHOMAIL_TOSS_JOURNAL_H_
#define KELVO_ECHOMAIL_TOSS_JOURNAL_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/file_access.h"
#include "common/pstring.h"
#include "common/result.h"
#include "data/at_rest_files.h"
#include "echomail/pkt_types.h"

namespace kelvo {

// Messages of one packet that may fail and wait for a later run; a packet
// with more stops there and keeps the rest for later too.
constexpr int kMaxFailedMsgs = 32;
// Stores of one batch, and the bases they go to.
constexpr int kMaxPendingStores = 256;
constexpr int kMaxPendingBases = 64;

enum TPendingKind : uint16_t {
  pkNone = 0,
  pkEchoMail = 1,  // stored in its area: its key joins the duplicate ring
  pkOther = 2,     // netmail or a duplicate, stored without a key
};
// A store found in its base by a later run: its message is handled.
constexpr uint16_t kPendingLanded = 0x100;
constexpr uint16_t kNoPendingBase = 0xFFFF;

#pragma pack(push, 1)
struct TPendingStore {
  uint32_t Msg;      // 0: the message in its packet, from 1
  uint32_t Number;   // 4: the number its base gives it
  uint32_t Written;  // 8: its DateWritten
  uint16_t Base;     // 12: in PendingBases; kNoPendingBase once landed
  uint16_t Kind;     // 14: TPendingKind, with kPendingLanded
  TDupeKey Key;      // 16
};

struct TTossJournalRec {
  char Signature[4];          // 0: "KTJ4"
  uint32_t Done;              // 4: messages 1..Done were handled, but Failed
  int64_t PacketSize;         // 8
  int64_t PacketTime;         // 16: modification time, seconds since 1970
  uint16_t FailedCount;       // 24
  uint16_t PendingCount;      // 26
  uint16_t PendingBaseCount;  // 28
  uint16_t Reserved;          // 30
  uint32_t Failed[kMaxFailedMsgs];              // 32
  PStr<255> Packet;                             // 160: the packet's full name; empty = free
  TPendingStore Pending[kMaxPendingStores];     // 416
  PStr<255> PendingBases[kMaxPendingBases];     // 6560: paths without extension
  // The commit of the forwarding journal (forward_journal.h) when the
  // batch went out. While that journal still stands there, the copies of
  // the batch's stores were cut off the link packets by the next start.
  uint64_t ForwardSeq;                          // 22944
};
#pragma pack(pop)
static_assert(sizeof(TPendingStore) == 24);
static_assert(sizeof(TTossJournalRec) == 22952);
static_assert(offsetof(TTossJournalRec, ForwardSeq) == 22944);
static_assert(offsetof(TTossJournalRec, PacketSize) == 8);
static_assert(offsetof(TTossJournalRec, FailedCount) == 24);
static_assert(offsetof(TTossJournalRec, Failed) == 32);
static_assert(offsetof(TTossJournalRec, Packet) == 160);
static_assert(offsetof(TTossJournalRec, Pending) == 416);
static_assert(offsetof(TTossJournalRec, PendingBases) == 6560);

// The progress of one packet while it is tossed.
struct TPacketProgress {
  int Slot = -1;  // record number in the journal
  TTossJournalRec Rec{};
  // What the journal holds of Done and Failed (the record written before a
  // batch carries these, and the batch's stores).
  uint32_t CommittedDone = 0;
  uint16_t CommittedFailedCount = 0;
  uint32_t CommittedFailed[kMaxFailedMsgs] = {};

  bool Handled(uint32_t msg) const;
  bool HasFailed(uint32_t msg) const;
  // The message was handled (stored, answered, dropped) or failed: Done
  // moves past it and Failed keeps only those that are still to do. False
  // when a failure does not fit any more.
  bool MarkHandled(uint32_t msg);
  bool MarkFailed(uint32_t msg);
  // A failure at msg that does not fit: msg and every message after it
  // that is not recorded as landed (MarkLanded) wait for a later run.
  void CutAt(uint32_t msg);
  // The message, stored beyond where the progress was cut, is handled:
  // its store of the batch is kept as landed.
  void MarkLanded(uint32_t msg);

  // Room for one more store into the base at path.
  bool PendingRoom(const std::string& path) const;
  void AddPending(const std::string& path, uint32_t msg, uint32_t number, uint32_t written,
                  TPendingKind kind, const TDupeKey& key);
  // The record as it stands before the batch goes out.
  TTossJournalRec Intent() const;
  // The batch is out: the stores are forgotten but those found by a later
  // run ahead of Done, and Done and Failed are what the journal holds.
  void Committed();
};

class TTossJournal {
 public:
  TTossJournal() = default;
  TTossJournal(const TTossJournal&) = delete;
  TTossJournal& operator=(const TTossJournal&) = delete;
  // Without Close the file stays as the last write left it: records of
  // packets that are gone are dropped by the next Open.
  ~TTossJournal() = default;

  // Reads the journal; records of packets that are gone or changed are
  // forgotten, damaged ones set aside (logged). Fails when the journal is
  // there but cannot be read: nothing may be tossed then, or a packet in
  // progress would be tossed again from its start.
  TResult Open(const std::string& file_name);
  // The progress of the packet: its record when one matches its name, size
  // and time, otherwise a fresh one.
  TPacketProgress Begin(const std::string& packet, int64_t size, int64_t time);
  // Writes the packet's record in place.
  TResult Write(TPacketProgress& progress);
  // Writes the record as it stands before a batch goes out (Intent).
  TResult WriteIntent(TPacketProgress& progress);
  // The packet is gone: its record is free again (written at Close).
  void Finish(TPacketProgress& progress);
  // Writes back the records still in use, or removes the file when none is.
  TResult Close();

  // Why the record cannot be trusted; empty when it can.
  static std::string Damage(const TTossJournalRec& rec);

 private:
  TResult OpenFile();
  TResult Rewrite();
  TResult WriteRecord(TPacketProgress& progress, const TTossJournalRec& rec);
  void SetAside(const std::string& why);

  std::string FileName;
  std::vector<TTossJournalRec> Records;
  TSharedFile File;
  bool Dirty = false;
};

}  // namespace kelvo

#endif  // KELVO_ECHOMAIL_TOSS_JOURNAL_H_
