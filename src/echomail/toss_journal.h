// TTossJournal remembers how far the echomail import got with each packet,
// so that a packet is never tossed twice in part: after a run that was
// killed, or one that kept a packet because a message could not be stored,
// the next run goes on with the messages that were not handled yet.
//
// "echotoss.dat" in the data directory holds one record per packet in
// progress. Before a message is written into a base, its packet's record
// is written with the store it is about to make (base, the number the base
// will give it, its date and dupe key); a later run that finds the record
// looks into that base to learn whether the store happened. The record also
// carries the keys of the packet's stored echomail until the duplicate ring
// on disk holds them, so that the ring is written once per packet. Records of
// packets that are gone are dropped when the journal is loaded and closed.
#ifndef KELVO_ECHOMAIL_TOSS_JOURNAL_H_
#define KELVO_ECHOMAIL_TOSS_JOURNAL_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/file_access.h"
#include "common/pstring.h"
#include "echomail/pkt_types.h"

namespace kelvo {

constexpr const char* kTossJournalFile = "echotoss.dat";
// Messages of one packet that may fail and wait for a later run; a packet
// with more stops there and keeps the rest for later too.
constexpr int kMaxFailedMsgs = 32;
// Keys of stored messages the record carries until the duplicate ring on
// disk has them (it is written in place once per packet, or when this many
// are waiting).
constexpr int kMaxJournalKeys = 32;

// Stored echomail of the packet whose forwarded copies may not have reached
// the disk: the link packets are committed (TForwardJournal) once per
// packet, or when this many wait.
constexpr int kMaxForwardRefs = 32;

enum TPendingKind : uint16_t {
  pkNone = 0,
  pkEchoMail = 1,  // stored in its area: its key joins the duplicate ring
  pkOther = 2,     // netmail or a duplicate, stored without a key
};

#pragma pack(push, 1)
struct TForwardRef {
  int32_t BaseIndex;  // the base's permanent Index
  uint32_t Number;    // the message's number there
};
static_assert(sizeof(TForwardRef) == 8);

// The messages stored since the link packets were last committed, with the
// commit they follow. When the forwarding journal still stands at that
// commit, a later run has cut the link packets back to it, and forwards
// these messages again; when it has moved on, their copies are committed.
// The list goes to disk with every write of the record, so that it holds
// every stored message of the packet but the one a pending store names.
struct TForwardRefs {
  uint64_t Seq;       // 0: TForwardJournal::Seq() when the list began
  uint32_t Count;     // 8
  uint32_t Reserved;  // 12
  TForwardRef Refs[kMaxForwardRefs];  // 16
};
#pragma pack(pop)
static_assert(sizeof(TForwardRefs) == 272);
static_assert(offsetof(TForwardRefs, Refs) == 16);

#pragma pack(push, 1)
struct TTossJournalRec {
  char Signature[4];        // 0: "KTJ3"
  uint32_t Done;            // 4: messages 1..Done were handled, but Failed
  int64_t PacketSize;       // 8
  int64_t PacketTime;       // 16: modification time, seconds since 1970
  uint16_t FailedCount;     // 24
  uint16_t PendingKind;     // 26: TPendingKind
  uint32_t PendingMsg;      // 28: the message being stored (from 1)
  uint32_t PendingNumber;   // 32: the number its base gives it
  uint32_t PendingWritten;  // 36: its DateWritten
  TDupeKey PendingKey;      // 40
  uint32_t Failed[kMaxFailedMsgs];  // 48
  PStr<255> Packet;         // 176: the packet's full name; empty = free
  PStr<255> PendingBase;    // 432: the base's path without extension
  uint32_t KeyCount;        // 688
  TDupeKey Keys[kMaxJournalKeys];  // 692: stored, maybe not yet in the ring file
  TForwardRefs Forwards;    // 948
};
#pragma pack(pop)
static_assert(sizeof(TTossJournalRec) == 1220);
static_assert(offsetof(TTossJournalRec, Forwards) == 948);
static_assert(offsetof(TTossJournalRec, KeyCount) == 688);
static_assert(offsetof(TTossJournalRec, Keys) == 692);
static_assert(offsetof(TTossJournalRec, PacketSize) == 8);
static_assert(offsetof(TTossJournalRec, FailedCount) == 24);
static_assert(offsetof(TTossJournalRec, PendingKey) == 40);
static_assert(offsetof(TTossJournalRec, Failed) == 48);
static_assert(offsetof(TTossJournalRec, Packet) == 176);
static_assert(offsetof(TTossJournalRec, PendingBase) == 432);

// The progress of one packet while it is tossed.
struct TPacketProgress {
  int Slot = -1;  // record number in the journal
  TTossJournalRec Rec{};

  bool Handled(uint32_t msg) const;
  bool HasFailed(uint32_t msg) const;
  // The message was handled (stored, answered, dropped) or failed: Done
  // moves past it and Failed keeps only those that are still to do. False
  // when a failure does not fit any more.
  bool MarkHandled(uint32_t msg);
  bool MarkFailed(uint32_t msg);
  // Remembers the key of a stored message; false when the list is full.
  bool AddKey(const TDupeKey& key);
  // Remembers a stored message whose forwarded copies are not committed;
  // false when the list is full.
  bool AddForward(int32_t base_index, uint32_t number);
};

class TTossJournal {
 public:
  TTossJournal() = default;
  TTossJournal(const TTossJournal&) = delete;
  TTossJournal& operator=(const TTossJournal&) = delete;
  ~TTossJournal() { Close(); }

  // Reads the journal; records of packets that are gone or changed are
  // forgotten. A journal that cannot be read starts empty.
  void Open(const std::string& file_name);
  // The progress of the packet: its record when one matches its name, size
  // and time, otherwise a fresh one.
  TPacketProgress Begin(const std::string& packet, int64_t size, int64_t time);
  // Writes the packet's record in place; false when it could not be.
  bool Write(TPacketProgress& progress);
  // The packet is gone: its record is free again (written at Close).
  void Finish(TPacketProgress& progress);
  // Writes back the records still in use, or removes the file when none is.
  void Close();

 private:
  bool OpenFile();
  bool Rewrite();

  std::string FileName;
  std::vector<TTossJournalRec> Records;
  TSharedFile File;
  bool Dirty = false;
};

}  // namespace kelvo

#endif  // KELVO_ECHOMAIL_TOSS_JOURNAL_H_
