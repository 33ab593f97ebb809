// TTossBatch is the crash safety of the echomail import in one place: the
// progress of the packet being tossed (its record in the toss journal), the
// stores of the batch that has not gone out yet, and the one order in which
// a batch is committed. The bases keep what is saved into them in memory
// until the commit; only then is a message counted, forwarded and its key
// put into the duplicate ring, so what did not reach its base goes nowhere.
//
// A commit, each step checked before the next:
//   1. the journal record names the batch's stores (WriteIntent);
//   2. the bases write what they keep: texts, headers, then index entries;
//   3. the bases' header info is written (their locks are kept);
//   4. the keys of the stored echomail join the ring on disk;
//   5. the stored messages go into the link packets, and those are
//      committed (TForwardJournal);
//   6. the journal record says the batch is done.
// A base that fails in step 2 loses only its own stores: they wait in
// their packet for a later run, and the base is not used again in this
// run. Any other failure leaves the disk as a kill at that point would:
// the journal record stays as step 1 wrote it, and the import stops
// (Broken) and touches nothing more but the bundling of what was committed.
// The next run's recovery (BeginPacket) then finishes the batch: it looks
// into the bases for the stores the record names, puts their keys into the
// ring, recounts the header info of those bases, and forwards again the
// copies that the link packets lost.
//
// A packet's failures that do not fit its journal record (kMaxFailedMsgs)
// cut its progress there: from that message on, all that is not known to
// be stored waits for a later run, and the packet goes no further in this
// one (PacketStopped).
#ifndef KELVO_ECHOMAIL_TOSS_BATCH_H_
#define KELVO_ECHOMAIL_TOSS_BATCH_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"
#include "data/msg_base.h"
#include "echomail/export_message.h"
#include "echomail/forward_journal.h"
#include "echomail/link_packets.h"
#include "echomail/msg_base_cache.h"
#include "echomail/pkt_dupe.h"
#include "echomail/toss_journal.h"
#include "platform/env.h"

namespace kelvo {

struct TImportCounts {
  int64_t Echo = 0;         // stored in echo areas
  int64_t Net = 0;          // netmail stored or routed
  int64_t Dupes = 0;
  int64_t Bad = 0;          // refused and kept (bad-mail base or "bad/")
  int32_t ForwardedNet = 0;   // written into link packets
  int32_t ForwardedEcho = 0;
};

class TTossBatch {
 public:
  TTossBatch(TMsgBaseCache& bases, TPKTDupe& dupes, TEchoMailLinks& links,
             TForwardJournal& forwards, TImportCounts& totals);
  TTossBatch(const TTossBatch&) = delete;
  TTossBatch& operator=(const TTossBatch&) = delete;

  // Reads the toss journal (see TTossJournal::Open).
  TResult Open(const std::string& journal_file);
  // Writes the journal back (after the last packet).
  TResult Close();

  // --- the packet
  // The packet's record (by its size and time as the caller looked them
  // up), and the recovery of a batch of it that an earlier run did not
  // finish.
  void BeginPacket(const std::string& file, const FileInfo& info);
  bool Handled(uint32_t msg) const { return Progress.Handled(msg); }
  // The message is done; answered: mail went out for it (a route, a
  // reply), so its progress is journaled at once.
  void MessageDone(uint32_t msg, bool answered);
  // The message could not be handled: it waits in its packet.
  void MessageFailed(uint32_t msg);
  // The packet goes no further in this run.
  bool PacketStopped() const { return Stopped || Broken(); }
  // Commits what is left; false when the packet is to stay where it is
  // (messages wait in it, or the import stopped).
  bool EndPacket();
  // The packet file is gone: its record is free.
  void PacketGone();
  // The packet file could not be deleted: every message of it is done, and
  // its record says so, so that a later run that finds it skips them all.
  void PacketStays();
  // What the packet's record says failed (for the log).
  uint16_t FailedCount() const { return Progress.Rec.FailedCount; }

  // --- stores
  // Before a store into base: the batch goes out first when its journal
  // record has no room for the store, or when opening the base would close
  // a base with stores of the batch.
  void MakeRoom(const TMsgBaseRec& base);
  // A base was locked for a store (the locks are given back after a while).
  void Locked();
  // The store the base just kept in memory; counter is the total it raises
  // once it is on disk, held_key whether its key is held in the ring. bytes:
  // what the save kept in memory.
  void AddStore(const std::string& path, uint32_t msg, uint32_t number, uint32_t written,
                TPendingKind kind, const TDupeKey& key, int64_t* counter, bool held_key,
                size_t bytes);
  // The copy for the linked nodes of the last store, written once it is
  // stored; Spare gives one whose room can be used again.
  std::unique_ptr<TPreparedExport> SpareForward();
  void SetForward(std::unique_ptr<TPreparedExport> prepared);
  // The last store's copy could not be made (the message could not be
  // read back): the batch is dropped unwritten and the import stops, so
  // that the next run stores and forwards its messages.
  void ForwardFailed(TResult why);
  // A save into base failed: what the batch keeps goes out first, and the
  // base is not used again in this run.
  void StoreFailed(const TMsgBaseRec& base);

  // The batch holds as much as it may: it is to go out (EndBatch).
  bool Full() const;
  // Commits the batch (the order above); with journal, the packet's
  // progress is written even when the batch is empty.
  void Commit(bool journal);
  // Commits, and gives the locks of the bases back when they were held
  // long enough.
  void EndBatch();
  // Commits, and gives the locks of the bases back.
  void Release();

  // --- the import
  // A step failed whose state only a later run's recovery finishes: the
  // import tosses nothing more.
  bool Broken() const { return !BrokenBy.ok(); }
  // Whether every copy written into the link packets is committed.
  bool ForwardsCommitted() const;
  // The copies written into the link packets when they were last committed.
  int64_t CommittedForwards() const { return CommittedCopies; }

 private:
  // A store of the batch, not yet written out by its base.
  struct TBatchStore {
    std::string BasePath;
    uint32_t Msg = 0;
    int64_t Number = 0;
    int64_t* Counter = nullptr;
    bool HeldKey = false;
    bool Landed = false;  // found in its base by the commit
    std::unique_ptr<TPreparedExport> Forward;
  };

  // Step 1 failed: the batch is dropped from the bases unwritten.
  void DropBatch();
  // The step's failure stops the import (logged here, once; with logged,
  // the failure was logged where it happened, and only then is).
  void Break(TResult why, const std::string& then, bool logged = false);
  // A link's packet failed (the link packets logged it as it failed).
  bool LinkFailed() const;
  void FailMessage(uint32_t msg);
  TResult SyncRing();
  TResult CommitForwards();
  void UnlockBases();

  // Recovery (toss_batch_recovery.cpp).
  void ResumePending();
  bool StoreLanded(const std::string& path, const TPendingStore& store);
  void RememberKey(const TDupeKey& key);
  void ForwardAgain(const std::string& path, uint32_t number, const TPktMsgHeader* arrived);
  void RecountBase(const std::string& path);

  TMsgBaseCache& Bases;
  TPKTDupe& Dupes;
  TEchoMailLinks& Links;
  TForwardJournal& Forwards;
  TImportCounts& Totals;
  TTossJournal Journal;

  TPacketProgress Progress;
  bool Stopped = false;
  TResult BrokenBy;
  std::vector<TBatchStore> Stores;
  std::vector<std::unique_ptr<TPreparedExport>> SpareForwards;
  size_t Bytes = 0;
  uint64_t LockedAt = 0;  // tick of the first lock since the bases were given back; 0 none
  size_t LockedStores = 0;
  // Copies written into link packets when they were last committed.
  int64_t CommittedCopies = 0;
  // "mbases.dat", read when a copy is forwarded again.
  std::vector<TMsgBaseRec> AllBases;
  bool HaveAllBases = false;
};

}  // namespace kelvo

#endif  // KELVO_ECHOMAIL_TOSS_BATCH_H_
