// TEchoTosser does the work of the echomail import: it walks an inbound
// directory oldest first, unpacks bundles, checks each packet's address
// and password, and handles every message: the twit filter, netmail for
// this system (AreaFix and FileFix requests, the forward list, the netmail
// base), routed netmail, duplicates, echomail into its area (created when
// allowed) and forwarding to the other linked nodes.
//
// A packet is deleted only once each of its messages is on disk (stored,
// answered, routed or dropped) and the duplicate ring holds the keys of
// those stored; its progress is journaled, so a packet that could not be
// finished (a run that was killed, a base that failed) goes on where it
// stopped the next time, and no message is stored twice.
//
// Stores go out in batches: the bases keep what is saved into them in
// memory while the journal names the batch's stores, then write it with
// one write per file; only then is a message counted, forwarded and its
// key put into the ring, so what did not reach its base goes nowhere. The
// forwarded copies are committed (TForwardJournal) before the journal says
// the batch is out; those of a batch that stopped on the way are forwarded
// again.
#ifndef KELVO_ECHOMAIL_ECHO_TOSSER_H_
#define KELVO_ECHOMAIL_ECHO_TOSSER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/echo_node.h"
#include "data/msg_base.h"
#include "echomail/export_message.h"
#include "echomail/forward_journal.h"
#include "echomail/import_settings.h"
#include "echomail/link_packets.h"
#include "echomail/msg_base_cache.h"
#include "echomail/pkt_dupe.h"
#include "echomail/pkt_reader.h"
#include "echomail/toss_journal.h"

namespace kelvo {

struct TImportCounts {
  int64_t Echo = 0;         // stored in echo areas
  int64_t Net = 0;          // netmail stored or routed
  int64_t Dupes = 0;
  int64_t Bad = 0;          // refused and kept (bad-mail base or "bad/")
  int32_t ForwardedNet = 0;   // written into link packets
  int32_t ForwardedEcho = 0;
};

class TEchoTosser {
 public:
  // The links write into the packets that forwards commits.
  TEchoTosser(const TImportSettings& settings, TPKTDupe& dupes, TEchoMailLinks& links,
              TForwardJournal& forwards, const std::string& journal_file);
  TEchoTosser(const TEchoTosser&) = delete;
  TEchoTosser& operator=(const TEchoTosser&) = delete;
  ~TEchoTosser();

  // Duplicates go into this local base instead of being dropped.
  void SetDupeBase(const TMsgBaseRec& base);
  // Refused messages go into this local base instead of "bad/".
  void SetBadBase(const TMsgBaseRec& base);
  // Tosses the packets of bundles that an earlier run unpacked and did not
  // finish (first, before the inbound directories).
  void ResumeBundles(const std::string& unsecure_dir);
  // Tosses every packet and bundle of dir; unsecure: netmail only.
  void ImportDirectory(const std::string& dir, bool unsecure);
  // Closes the bases and writes the journal back.
  void Finish();

  const TImportCounts& Counts() const { return Totals; }

 private:
  enum TPacketOutcome { poTossed, poRefused, poKept };
  enum TMsgOutcome {
    moHandled,   // done; nothing outside the bases changed
    moAnswered,  // done, and mail went out (a route, a reply): journaled at once
    moFailed,    // could not be stored; it waits in its packet
  };
  // What a store into a base wrote.
  struct TStored {
    TJamBase* Jam = nullptr;
    int64_t Number = 0;
  };
  // A store of the batch, not yet written out by its base.
  struct TBatchStore {
    std::string BasePath;
    uint32_t Msg = 0;
    int64_t Number = 0;
    int64_t* Counter = nullptr;  // the total it raises once stored
    bool HeldKey = false;        // its key is held in the ring
    std::unique_ptr<TPreparedExport> Forward;  // what goes to the linked nodes
  };

  void ImportBundle(const std::string& dir, const std::string& name);
  void TossStaged(const std::string& stage, const std::string& dir, const std::string& bundle);
  std::string BundleArcType(const std::string& name);
  TPacketOutcome TossPacket(const std::string& file);
  void TakeMissingZones();
  bool PacketAccepted(const std::string& name);
  void ResumePending();
  bool StoreLanded(const std::string& path, const TPendingStore& store);
  void RememberKey(const TDupeKey& key);
  void SyncRing();
  // Writes out the batch (see above); journal: the progress is journaled
  // even when the batch is empty.
  void Commit(bool journal);

  TMsgOutcome HandleMessage(uint32_t msg);
  bool Twit();
  TMsgOutcome HandleNetmail(uint32_t msg);
  TMsgOutcome RouteNetmail(uint32_t msg);
  bool PassedHereBefore(std::string* via) const;
  TMsgOutcome KeepBad(uint32_t msg, const std::string& why);
  TMsgOutcome HandleEchomail(uint32_t msg);
  bool FindArea(TMsgBaseRec& base, bool* failed, std::string* why);
  // kludge: one put before the message's own ("" none).
  bool Store(const TMsgBaseRec& base, uint32_t msg, TPendingKind kind, bool netmail,
             const std::string& kludge, bool strip_seenby, int64_t* counter, TStored* stored);
  void Forward(const TMsgBaseRec& base, const TStored& stored);
  // Commits, and gives the locks of the bases back.
  void ReleaseBases();
  // Commits, and gives the locks back when they were held long enough.
  void EndBatch();

  // Forwarded copies (echo_tosser_forwards.cpp).
  void ForwardAgain(const std::string& path, uint32_t number);
  void CommitForwards();

  const TImportSettings& Settings;
  TPKTDupe& Dupes;
  TEchoMailLinks& Links;
  TForwardJournal& Forwards;
  std::string JournalFile;
  TPKTReader Reader;
  TMsgBaseCache Bases;
  TTossJournal Journal;
  bool HaveDupeBase = false;
  TMsgBaseRec DupeBase{};
  bool HaveBadBase = false;
  TMsgBaseRec BadBase{};
  bool Unsecure = false;
  TImportCounts Totals;

  // The packet being tossed.
  std::string PacketFile;
  std::string PacketIdentity;  // its name, size and time: the names of its bad packets
  int Aka = 0;
  bool SenderKnown = false;
  TEchoNodeRec Sender{};
  std::string CurrentTag;
  bool HaveCurrent = false;
  TMsgBaseRec Current{};
  TPacketProgress Progress;
  std::vector<TBatchStore> Batch;
  std::vector<std::unique_ptr<TPreparedExport>> SpareForwards;
  size_t BatchBytes = 0;
  bool Stopped = false;  // a failure that does not fit: the packet stops
  uint64_t LockedAt = 0;  // tick of the first lock since the bases were given back; 0 none
  size_t LockedStores = 0;

  // Copies written into link packets when they were last committed.
  int64_t CommittedCopies = 0;
  // "mbases.dat", read when a copy is forwarded again.
  std::vector<TMsgBaseRec> AllBases;
  bool HaveAllBases = false;
};

}  // namespace kelvo

#endif  // KELVO_ECHOMAIL_ECHO_TOSSER_H_
