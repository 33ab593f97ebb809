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
// stopped the next time, and no message is stored twice. The copies it
// forwards are committed (TForwardJournal) before the packet goes; those
// of a packet that was not finished are forwarded again.
#ifndef KELVO_ECHOMAIL_ECHO_TOSSER_H_
#define KELVO_ECHOMAIL_ECHO_TOSSER_H_

#include <cstdint>
#include <string>

#include "data/echo_node.h"
#include "data/msg_base.h"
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

  void ImportBundle(const std::string& dir, const std::string& name);
  void TossStaged(const std::string& stage, const std::string& dir, const std::string& bundle);
  std::string BundleArcType(const std::string& name);
  TPacketOutcome TossPacket(const std::string& file);
  bool PacketAccepted(const std::string& name);
  void ResumePending();
  void ResumeKeys();
  void RememberKey(const TDupeKey& key);
  void SyncRing();

  TMsgOutcome HandleMessage(uint32_t msg);
  bool Twit();
  TMsgOutcome HandleNetmail(uint32_t msg);
  TMsgOutcome RouteNetmail();
  TMsgOutcome HandleEchomail(uint32_t msg);
  bool FindArea(TMsgBaseRec& base, bool* failed);
  bool Store(const TMsgBaseRec& base, uint32_t msg, TPendingKind kind, bool netmail, bool dupe,
             TStored* stored);
  void Forward(const TMsgBaseRec& base, const TStored& stored);
  void ReleaseBases();

  // Forwarded copies (forward_journal.h).
  bool ForwardCopies(const TMsgBaseRec& base, TJamBase& jam, int64_t number);
  void ResumeForwards();
  void ForwardAgain(const TMsgBaseRec& base, uint32_t number);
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
  bool Unsecure = false;
  TImportCounts Totals;

  // The packet being tossed.
  int Aka = 0;
  bool SenderKnown = false;
  TEchoNodeRec Sender{};
  std::string CurrentTag;
  bool HaveCurrent = false;
  TMsgBaseRec Current{};
  TPacketProgress Progress;
  int LockedStores = 0;

  // Copies written into link packets when they were last committed.
  int64_t CommittedCopies = 0;
  // The store of an earlier run that ResumePending found made: its
  // copies may be lost too.
  std::string ResumedBase;
  uint32_t ResumedNumber = 0;
};

}  // namespace kelvo

#endif  // KELVO_ECHOMAIL_ECHO_TOSSER_H_
