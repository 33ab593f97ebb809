// The toss journal keeps the one file of a file echo that is between its
// checks and the end of its forwarding across a run that is killed (or
// meets a full disk): without it, the next run would find the file listed
// already, call it a dupe and move the pair to the bad directory, and the
// downlinks would never get it (or get the file without its TIC).
//
// "tictoss.dat" in the data directory: a 544-byte header naming the pair
// (or the entry of "hatch.dat") and how far it got, then one 264-byte
// record per node it is forwarded to. It is written whole each time (beside
// itself, then renamed over), and deleted when the pair is done.
//
// Stage 1 is written once the pair has passed its checks, before it is
// copied into the base: a run that finds it tosses the pair again, and a
// listing of the file that it finds then is the killed run's. Stage 2 is
// written once the file is listed: the next run forwards it to the nodes
// that do not have it yet, then deletes the pair.
#ifndef KELVO_FILEBASE_TIC_JOURNAL_H_
#define KELVO_FILEBASE_TIC_JOURNAL_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/pstring.h"
#include "data/at_rest_files.h"
#include "filebase/tic_forward.h"

namespace kelvo {

enum TTicJournalKind : uint8_t {
  tjInbound = 1,   // a TIC of the inbound
  tjUnsecure = 2,  // a TIC of the unsecure inbound
  tjHatch = 3,     // an entry of "hatch.dat"
};
enum TTicJournalStage : uint8_t {
  tjChecked = 1,  // about to be copied into the base and listed
  tjListed = 2,   // listed; being forwarded
};

#pragma pack(push, 1)
struct TTicJournalHeader {
  char Signature[4];    // 0: "KTJ1"
  uint8_t Kind;         // 4: TTicJournalKind
  uint8_t Stage;        // 5: TTicJournalStage
  uint16_t BaseIndex;   // 6: the base it goes into
  uint32_t Entry;       // 8: the entry of "hatch.dat", from 1
  uint32_t NodeCount;   // 12: node records that follow
  int64_t SourceSize;   // 16: the data file (or "hatch.dat") as it was found
  int64_t SourceTime;   // 24
  PStr<255> TicName;    // 32: the TIC, in its inbound
  PStr<255> FileName;   // 288: the file
};
struct TTicJournalNode {
  int32_t Index;        // 0: the node's Index
  uint8_t Done;         // 4: 1 once its TIC is written
  uint8_t Reserved[3];  // 5
  PStr<255> TicName;    // 8: the TIC's name in the node's filebox
};
#pragma pack(pop)
static_assert(sizeof(TTicJournalHeader) == 544);
static_assert(offsetof(TTicJournalHeader, SourceSize) == 16);
static_assert(offsetof(TTicJournalHeader, TicName) == 32);
static_assert(offsetof(TTicJournalHeader, FileName) == 288);
static_assert(sizeof(TTicJournalNode) == 264);
static_assert(offsetof(TTicJournalNode, TicName) == 8);

class TTicJournal : public TForwardProgress {
 public:
  TTicJournal();

  // Reads the journal: false when there is none. A damaged one is logged
  // and set aside (as tictoss.bad), never trusted.
  bool Load();
  bool Active() const { return Active_; }
  const TTicJournalHeader& Header() const { return Rec; }

  // Stage 1 for a pair (or an entry of "hatch.dat"); false when it could
  // not be written (the pair must then not be tossed).
  bool Begin(TTicJournalKind kind, uint32_t entry, const std::string& tic_name,
             const std::string& file_name, const std::string& source, uint16_t base_index);
  // Stage 2: listed in the base.
  bool Listed(uint16_t base_index);
  // The pair is done: the journal goes.
  bool Clear();
  // The file named is still the one the journal began with.
  bool SameSource(const std::string& source) const;

  bool Done(int32_t node) const override;
  std::string Started(int32_t node) const override;
  bool Start(int32_t node, const std::string& tic_name) override;
  bool Finish(int32_t node) override;

 private:
  bool Write();
  TTicJournalNode* Node(int32_t node);
  const TTicJournalNode* Node(int32_t node) const;

  std::string FileName;
  bool Active_ = false;
  TTicJournalHeader Rec{};
  std::vector<TTicJournalNode> Nodes;
};

}  // namespace kelvo

#endif  // KELVO_FILEBASE_TIC_JOURNAL_H_
