// TEchoTosser does the work of the echomail import: it walks an inbound
// directory oldest first, unpacks bundles, checks each packet's address
// and password, and handles every message: the twit filter, netmail for
// this system (AreaFix and FileFix requests, the forward list, the netmail
// base), routed netmail, duplicates, echomail into its area (created when
// allowed) and forwarding to the other linked nodes.
//
// A packet is deleted only once each of its messages is on disk (stored,
// answered, routed or dropped) and the duplicate ring holds the keys of
// those stored. How stores reach the disk, and how a packet that could not
// be finished goes on where it stopped, is TTossBatch's (toss_batch.h).
#ifndef KELVO_ECHOMAIL_ECHO_TOSSER_H_
#define KELVO_ECHOMAIL_ECHO_TOSSER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"
#include "data/echo_node.h"
#include "data/msg_base.h"
#include "echomail/forward_journal.h"
#include "echomail/import_settings.h"
#include "echomail/link_packets.h"
#include "echomail/msg_base_cache.h"
#include "echomail/pkt_dupe.h"
#include "echomail/pkt_prefetch.h"
#include "echomail/pkt_reader.h"
#include "echomail/toss_batch.h"

namespace kelvo {

class TEchoTosser {
 public:
  // The links write into the packets that forwards commits.
  TEchoTosser(const TImportSettings& settings, TPKTDupe& dupes, TEchoMailLinks& links,
              TForwardJournal& forwards);
  TEchoTosser(const TEchoTosser&) = delete;
  TEchoTosser& operator=(const TEchoTosser&) = delete;

  // Reads the toss journal; nothing may be tossed when that fails.
  TResult Open(const std::string& journal_file);
  // Duplicates go into this local base instead of being dropped.
  void SetDupeBase(const TMsgBaseRec& base);
  // Refused messages go into this local base instead of "bad/".
  void SetBadBase(const TMsgBaseRec& base);
  // Tosses the packets of bundles that an earlier run unpacked and did not
  // finish (first, before the inbound directories).
  void ResumeBundles(const std::string& unsecure_dir);
  // Tosses every packet and bundle of dir; unsecure: netmail only.
  void ImportDirectory(const std::string& dir, bool unsecure);
  // Closes the bases and writes the journal back (a failure is logged; the
  // files stay as the next run's recovery reads them).
  void Finish();

  const TImportCounts& Counts() const { return Totals; }
  // A write failed whose state a later run's recovery finishes: nothing
  // more was tossed (see TTossBatch).
  bool Stopped() const { return Batch.Broken(); }
  // Every copy written into the link packets is committed.
  bool ForwardsCommitted() const { return Batch.ForwardsCommitted(); }
  // The copies that go out: those of the last commit of the link packets.
  int64_t CommittedForwards() const { return Batch.CommittedForwards(); }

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
  [[nodiscard]] bool UnpackUpperCase(const std::string& stage, const std::string& bundle,
                                     const std::string& type);
  void TossStaged(const std::string& stage, const std::string& dir, const std::string& bundle);
  std::string BundleArcType(const std::string& name);
  TPacketOutcome TossPacket(const std::string& file);
  void TakeMissingZones();
  bool PacketAccepted(const std::string& name);
  void EndPacket(const std::string& file, bool* kept);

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

  const TImportSettings& Settings;
  TPKTDupe& Dupes;
  TEchoMailLinks& Links;
  TPKTReader Reader;
  // With more than one thread, the packet's messages are read ahead.
  TPktPrefetch Prefetch;
  TMsgBaseCache Bases;
  TImportCounts Totals;
  TTossBatch Batch;
  bool HaveDupeBase = false;
  TMsgBaseRec DupeBase{};
  bool HaveBadBase = false;
  TMsgBaseRec BadBase{};
  bool Unsecure = false;

  // The packet being tossed.
  std::string PacketFile;
  std::string PacketIdentity;  // its name, size and time: the names of its bad packets
  int Aka = 0;
  bool SenderKnown = false;
  TEchoNodeRec Sender{};
  std::string CurrentTag;
  bool HaveCurrent = false;
  TMsgBaseRec Current{};
};

}  // namespace kelvo

#endif  // KELVO_ECHOMAIL_ECHO_TOSSER_H_
