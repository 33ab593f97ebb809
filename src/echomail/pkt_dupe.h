// TPKTDupe is the duplicate database of the echomail import: a fixed-size
// ring of the most recent message keys, loaded from "echodupes.dat" when it
// is made and written back by Save. The file holds the keys and nothing
// else, 8 bytes each (HeaderCrc then BodyCrc, little-endian); Save writes
// them oldest first, so that after a reload the next key replaces the
// oldest. Lookups go through a hash index that answers exactly like a scan
// of the ring.
//
// Sync writes the keys added since the last sync into the file in place,
// at their slots' offsets, so that during an import the file holds the key
// of every message stored so far (a run that is killed loses none of them)
// at the cost of one small write per message.
//
// While the import's batch of messages is not on disk yet, their keys are
// held (Hold): IsDupe answers as if they had been added, and CommitHeld
// adds them in order once their messages are stored, so that the ring ends
// up as if each had been added at once.
#ifndef KELVO_ECHOMAIL_PKT_DUPE_H_
#define KELVO_ECHOMAIL_PKT_DUPE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/file_access.h"
#include "common/result.h"
#include "data/at_rest_files.h"
#include "echomail/dupe_index.h"
#include "echomail/pkt_types.h"

namespace kelvo {

constexpr uint32_t kMaxDupeCapacity = 250000;

class TPKTDupe {
 public:
  // Create: a ring of min(capacity, 250000) slots, filled from file_name.
  // A missing file is created empty; a file that exists but cannot be read
  // is left alone (LoadResult says why, and Save will not overwrite it).
  TPKTDupe(uint32_t capacity, std::string file_name);
  TPKTDupe(const TPKTDupe&) = delete;
  TPKTDupe& operator=(const TPKTDupe&) = delete;

  // True when one of the first Count slots holds the key, after the held
  // keys (had they been added).
  bool IsDupe(const TDupeKey& key) const;
  // A key to be added later; a ring of 0 slots holds none.
  void Hold(const TDupeKey& key);
  // Adds the held keys, in the order they were held, for which keep(i) is
  // true (i counts them from 0), and forgets the others.
  void CommitHeld(const std::function<bool(size_t)>& keep);
  size_t HeldCount() const { return Held.size(); }
  // Stores the key in the next slot; the ring wraps at its capacity, and a
  // ring of 0 slots stores nothing.
  void AddDupe(const TDupeKey& key);
  // Destroy's write: the Count keys, oldest first, replacing the file as a
  // whole (written beside it, then renamed over it); on failure the file is
  // as it was.
  TResult Save();
  // Writes the slots added since the last Sync (or the load) in place; the
  // file is in slot order until Save. Fails when the ring cannot be written
  // (it was not loaded, or a write failed).
  TResult Sync();

  uint32_t Capacity() const { return Cap; }
  uint32_t Position() const { return Pos; }
  uint32_t Count() const { return Used; }
  bool Loaded() const { return LoadOk; }
  const TResult& LoadResult() const { return LoadFailure; }
  // Slot n, 1-based, for inspection.
  const TDupeKey& Slot(uint32_t n) const { return Keys[n - 1]; }

 private:
  void Load();
  bool WriteSlots(uint32_t first, uint32_t count);
  // Replaces the file as a whole (written beside it, then renamed).
  TResult ReplaceFile(const TDupeKey* keys, size_t count);

  std::string FileName;
  uint32_t Cap;
  uint32_t Pos = 0;
  uint32_t Used = 0;
  bool LoadOk = false;
  TResult LoadFailure;
  // The file holds slot n at offset (n - 1) * 8, so slots can be written in
  // place; false after a load that skipped keys or a rotating Save.
  bool SlotOrder = true;
  uint32_t Unsynced = 0;  // keys added since the last Sync, at most Cap
  TSharedFile SyncFile;
  std::vector<TDupeKey> Keys;
  TDupeIndex Index;
  std::vector<TDupeKey> Held;
};

}  // namespace kelvo

#endif  // KELVO_ECHOMAIL_PKT_DUPE_H_
