/*
 * Loads the last-read records of a base, rebuilds them for renumbered messages and writes them out
 * as a whole file. Both ways of rebuilding leave the old records untouched and pass their numbers
 * through MapLastRead, so a place whose message is gone falls back to the nearest earlier one.
 * Only the reading and writing functions touch the disk, and they report failures as codes.
 */
#include "msgbase/pack_last_read.h"

#include <unordered_map>

#include "common/file_access.h"
#include "common/strings.h"
#include "common/jam_crc.h"

namespace kelvo {
namespace {

constexpr size_t kBlockRecords = 256;
constexpr size_t kChunkRecords = 4096;

// Where the JAM base's own look-up finds each user: in the first block of
// 256 records that holds the user, the last record of the user in it.
std::unordered_map<uint32_t, size_t> FindUsers(const std::vector<TJamLastReadRec>& old) {
  std::unordered_map<uint32_t, size_t> at;
  at.reserve(old.size());
  for (size_t i = 0; i < old.size(); ++i) {
    auto [it, fresh] = at.emplace(old[i].UserId, i);
    // For a user at records 10, 200 and 300, emplace keeps 10, then 200 replaces it because both
    // lie in block 0; 300 lies in block 1 and is ignored, so the result is 200.
    if (!fresh && it->second / kBlockRecords == i / kBlockRecords) it->second = i;
  }
  return at;
}

}  // namespace

int ReadLastReadRecords(const std::string& name, std::vector<TJamLastReadRec>* records) {
  records->clear();
  TSharedFile f(name);
  if (!ResetShared(f, sizeof(TJamLastReadRec), kShareFull)) {
    return LastFileError == kIoFileNotFound ? kIoOk : LastFileError;
  }
  std::vector<TJamLastReadRec> chunk(kChunkRecords);
  int rc = kIoOk;
  for (;;) {
    size_t got = 0;
    if (!BlockReadShared(f, chunk.data(), chunk.size(), &got)) {
      // Records from earlier chunks stay in the vector, so a caller must check the code before
      // using them.
      rc = LastFileError;
      break;
    }
    records->insert(records->end(), chunk.begin(), chunk.begin() + static_cast<ptrdiff_t>(got));
    // A short read marks the end of the file. When the file holds an exact multiple of 4096
    // records, one more read gets 0 and ends the loop.
    if (got < chunk.size()) break;
  }
  f.Close();
  return rc;
}

int WriteLastReadRecords(const std::string& name, const std::vector<TJamLastReadRec>& records) {
  TSharedFile f(name);
  if (!RewriteShared(f, sizeof(TJamLastReadRec), kShareFull)) return LastFileError;
  size_t wrote = 0;
  int rc = kIoOk;
  // An empty list skips the write; wrote then stays 0, which equals the size, so the emptied file
  // counts as success.
  if (!records.empty() && !BlockWriteShared(f, records.data(), records.size(), &wrote)) {
    rc = LastFileError;
  }
  if (rc == kIoOk && wrote != records.size()) rc = kIoDiskWrite;
  int close_rc = f.Close();
  return rc != kIoOk ? rc : close_rc;
}

std::vector<TJamLastReadRec> LastReadsForUsers(const std::vector<TJamLastReadRec>& old,
                                               const std::vector<TUserRec>& users,
                                               const TMsgNumberMap& map) {
  const std::unordered_map<uint32_t, size_t> found = FindUsers(old);
  std::vector<TJamLastReadRec> out;
  std::unordered_map<uint32_t, size_t> stored;  // user number -> record in out
  for (const TUserRec& u : users) {
    if (u.UserFlags & ufDeleted) continue;
    auto it = found.find(u.PermIndex);
    // Only the old highest-read number is carried over, not the old last-read one. A user without
    // an old record gets 0, which MapLastRead returns unchanged.
    uint32_t n = it == found.end() ? 0 : old[it->second].HighReadMsg;
    uint32_t m = map.MapLastRead(n);
    // Two accounts with one number share one record, as storing them one
    // after the other would leave it: the later account's number wins.
    auto [at, fresh] = stored.emplace(u.PermIndex, out.size());
    if (fresh) {
      out.push_back({JamCrc(LowerCase(u.Name.Str())), u.PermIndex, m, m});
    } else {
      out[at->second].LastReadMsg = m;
      out[at->second].HighReadMsg = m;
    }
  }
  return out;
}

std::vector<TJamLastReadRec> RenumberLastReads(const std::vector<TJamLastReadRec>& old,
                                               const TMsgNumberMap& map) {
  std::vector<TJamLastReadRec> out = old;
  for (TJamLastReadRec& r : out) {
    // Each number is mapped on its own, so a last-read place below the highest-read one is kept;
    // the other fields stay as copied.
    r.LastReadMsg = map.MapLastRead(r.LastReadMsg);
    r.HighReadMsg = map.MapLastRead(r.HighReadMsg);
  }
  return out;
}

}  // namespace kelvo
