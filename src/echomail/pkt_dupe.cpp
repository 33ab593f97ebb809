#include "echomail/pkt_dupe.h"

#include <bit>

#include "common/file_access.h"
#include "common/paths.h"
#include "platform/env.h"

namespace kelvo {

static_assert(std::endian::native == std::endian::little,
              "dupe keys are stored in the machine's byte order");

TPKTDupe::TPKTDupe(uint32_t capacity, std::string file_name)
    : FileName(std::move(file_name)),
      Cap(capacity < kMaxDupeCapacity ? capacity : kMaxDupeCapacity),
      Keys(Cap),
      Index(Cap) {
  Load();
}

void TPKTDupe::Load() {
  TSharedFile f(FileName);
  if (!ResetShared(f, 1, kShareFull)) {
    if (FileExist(FileName)) {
      LoadFailure = TResult::Fail(LastFileError, "read", FileName);
      return;
    }
    // Made now, so that Sync can write into it; one that cannot be made
    // fails the first Sync.
    if (RewriteShared(f, 1, kShareFull)) f.Close();
    LoadOk = true;
    return;
  }
  int64_t size = 0;
  if (int rc = f.Handle->Size(&size); rc != kIoOk) {
    LoadFailure = TResult::Fail(rc, "read", FileName);
    return;
  }
  uint64_t stored = static_cast<uint64_t>(size) / sizeof(TDupeKey);
  // After the capacity was lowered, the newest keys (the end of the file)
  // are the ones worth keeping.
  uint64_t skip = stored > Cap ? stored - Cap : 0;
  if (skip > 0) SlotOrder = false;
  size_t want = static_cast<size_t>(stored - skip) * sizeof(TDupeKey);
  size_t got = 0;
  if (want > 0 && (!SeekShared(f, static_cast<int64_t>(skip * sizeof(TDupeKey))) ||
                   !BlockReadShared(f, Keys.data(), want, &got) || got != want)) {
    LoadFailure = TResult::Fail(LastFileError == kIoOk ? kIoDiskRead : LastFileError, "read", FileName);
    return;
  }
  f.Close();
  Used = static_cast<uint32_t>(got / sizeof(TDupeKey));
  Pos = Used;
  for (uint32_t i = 0; i < Used; ++i) Index.Insert(Keys[i]);
  LoadOk = true;
}

bool TPKTDupe::IsDupe(const TDupeKey& key) const {
  if (Held.empty()) return Index.Contains(key);
  const size_t held = Held.size();
  // The held keys that would still be in the ring: the last Cap of them.
  for (size_t j = held > Cap ? held - Cap : 0; j < held; ++j)
    if (Held[j] == key) return true;
  if (held >= Cap || !Index.Contains(key)) return false;
  // The ring's own occurrences, but those in the slots the held keys would
  // take (each slot once, as there are fewer of them than slots).
  uint32_t left = Index.Occurrences(key);
  uint32_t pos = Pos, used = Used;
  for (size_t j = 0; j < held && left > 0; ++j) {
    if (pos == Cap) {
      used = Cap;
      pos = 0;
    }
    ++pos;
    if (pos <= used && Keys[pos - 1] == key) --left;
    if (used < pos) used = pos;
  }
  return left > 0;
}

void TPKTDupe::Hold(const TDupeKey& key) {
  if (Cap > 0) Held.push_back(key);
}

void TPKTDupe::CommitHeld(const std::function<bool(size_t)>& keep) {
  std::vector<TDupeKey> held;
  held.swap(Held);
  for (size_t i = 0; i < held.size(); ++i)
    if (keep(i)) AddDupe(held[i]);
}

void TPKTDupe::AddDupe(const TDupeKey& key) {
  if (Cap == 0) return;
  if (Pos == Cap) {
    Used = Cap;
    Pos = 0;
  }
  ++Pos;
  if (Pos <= Used) Index.Remove(Keys[Pos - 1]);  // the slot's old key leaves the ring
  if (Used < Pos) Used = Pos;
  Keys[Pos - 1] = key;
  Index.Insert(key);
  if (Unsynced < Cap) ++Unsynced;
}

TResult TPKTDupe::Save() {
  if (!LoadOk) return LoadFailure;
  // Oldest first: the slots after the one written last, then those up to it.
  std::vector<TDupeKey> ordered;
  ordered.reserve(Used);
  for (uint32_t i = Pos; i < Used; ++i) ordered.push_back(Keys[i]);
  for (uint32_t i = 0; i < Pos && i < Used; ++i) ordered.push_back(Keys[i]);
  TResult r = ReplaceFile(ordered.data(), ordered.size());
  if (!r) return r;
  if (Pos < Used) SlotOrder = false;
  Unsynced = 0;
  return r;
}

TResult TPKTDupe::ReplaceFile(const TDupeKey* keys, size_t count) {
  // The descriptor Sync writes through would point at the replaced file.
  SyncFile.Close();
  return ReplaceFileBytes(FileName, keys, count * sizeof(TDupeKey));
}

TResult TPKTDupe::Sync() {
  if (!LoadOk) return LoadFailure;
  if (!SlotOrder) {
    TResult r = ReplaceFile(Keys.data(), Used);
    if (!r) return r;
    SlotOrder = true;
    Unsynced = 0;
    return r;
  }
  if (Unsynced == 0) return TResult();
  if (!SyncFile.IsOpen()) {
    SyncFile.Name = FileName;
    if (!ResetShared(SyncFile, 1, kShareFull)) return TResult::Fail(LastFileError, "open", FileName);
  }
  // The keys added last are the Unsynced slots up to Position, wrapping.
  bool ok;
  if (Unsynced <= Pos) {
    ok = WriteSlots(Pos - Unsynced + 1, Unsynced);
  } else {
    uint32_t tail = Unsynced - Pos;
    ok = WriteSlots(Cap - tail + 1, tail) && WriteSlots(1, Pos);
  }
  if (!ok) return TResult::Fail(LastFileError, "write", FileName);
  Unsynced = 0;
  return TResult();
}

bool TPKTDupe::WriteSlots(uint32_t first, uint32_t count) {
  if (count == 0) return true;
  size_t bytes = static_cast<size_t>(count) * sizeof(TDupeKey);
  size_t wrote = 0;
  return SeekShared(SyncFile, static_cast<int64_t>(first - 1) * sizeof(TDupeKey)) &&
         BlockWriteShared(SyncFile, &Keys[first - 1], bytes, &wrote) && wrote == bytes;
}

}  // namespace kelvo
