#include "echomail/forward_journal.h"

#include <cstring>
#include <set>
#include <utility>

#include "common/file_access.h"
#include "common/jam_crc.h"
#include "common/paths.h"
#include "runner/globals.h"
#include "runner/status.h"

namespace kelvo {
namespace {

constexpr char kSignature[4] = {'K', 'F', 'J', '2'};
constexpr char kOldSignature[4] = {'K', 'F', 'J', '1'};
constexpr char kPacketEnd[2] = {0, 0};

// The commit in slot (0 or 1) of bytes, when it is whole and sound.
bool ReadSlot(const std::string& bytes, int slot, TForwardCommit* commit) {
  const size_t at = static_cast<size_t>(slot) * kForwardSlotBytes;
  TForwardJournalHeader h{};
  if (bytes.size() < at + sizeof h) return false;
  std::memcpy(&h, bytes.data() + at, sizeof h);
  if (std::memcmp(h.Signature, kSignature, sizeof kSignature) != 0) return false;
  const uint64_t records = uint64_t{h.Count} * sizeof(TForwardPacketRec);
  const uint64_t size = sizeof h + records + sizeof(TForwardCommitEnd);
  // Slot 0 may be longer than a slot (a commit that replaced the file).
  if (size > bytes.size() - at || (slot == 1 && size > kForwardSlotBytes)) return false;
  TForwardCommitEnd end{};
  std::memcpy(&end, bytes.data() + at + size - sizeof end, sizeof end);
  if (JamCrc(std::string_view(bytes).substr(at, size - sizeof end)) != end.Crc) return false;
  commit->Seq = h.Seq;
  commit->Save = end.Save;
  commit->Packets.resize(h.Count);
  if (records > 0) std::memcpy(commit->Packets.data(), bytes.data() + at + sizeof h, records);
  commit->Slot = slot;
  commit->Extent = at + size;
  return true;
}

}  // namespace

bool ReadForwardCommit(const std::string& bytes, TForwardCommit* commit) {
  TForwardJournalHeader h{};
  if (bytes.size() >= sizeof h && std::memcmp(bytes.data(), kOldSignature, sizeof kOldSignature) == 0) {
    // One commit, trusted only when it is what its header says: a count
    // that does not match the size is damage, not a number of records.
    std::memcpy(&h, bytes.data(), sizeof h);
    if (bytes.size() != sizeof h + uint64_t{h.Count} * sizeof(TForwardPacketRec)) return false;
    *commit = TForwardCommit();
    commit->Seq = h.Seq;
    commit->Packets.resize(h.Count);
    if (h.Count > 0) std::memcpy(commit->Packets.data(), bytes.data() + sizeof h, bytes.size() - sizeof h);
    commit->Extent = bytes.size();
    return true;
  }
  bool found = false;
  for (int slot : {0, 1}) {
    TForwardCommit c;
    if (!ReadSlot(bytes, slot, &c) || (found && c.Save <= commit->Save)) continue;
    *commit = std::move(c);
    found = true;
  }
  return found;
}

namespace {

// The link packets of dir.
std::vector<DirEntry> LinkPacketsIn(const std::string& dir) {
  std::vector<DirEntry> packets;
  int32_t index = 0;
  for (DirEntry& e : ListDirectory(dir))
    if (e.is_regular && !e.hidden && ParseLinkPacketName(e.name, &index)) packets.push_back(std::move(e));
  return packets;
}

}  // namespace

TForwardJournal::TForwardJournal(std::string file_name, std::string dir)
    : FileName(std::move(file_name)), Dir(DirSlash(dir)) {}

TResult TForwardJournal::Load() {
  File.Close();
  CommitSeq = 0;
  Packets.clear();
  LastSlot = -1;
  LastExtent = 0;
  Saves = 0;
  if (!FileExist(FileName)) return TResult();  // nothing was ever committed
  TSharedFile f(FileName);
  if (!ResetShared(f, 1, kShareReadOnly)) return TResult::Fail(LastFileError, "open", FileName);
  int64_t size = 0;
  int rc = f.Handle->Size(&size);
  if (rc != kIoOk) return TResult::Fail(rc, "read", FileName);
  std::string bytes(static_cast<size_t>(size), '\0');
  size_t got = 0;
  if (!BlockReadShared(f, bytes.data(), bytes.size(), &got) || got != bytes.size())
    return TResult::Fail(LastFileError == kIoOk ? kIoDiskRead : LastFileError, "read", FileName);
  f.Close();
  TForwardCommit last;
  if (!ReadForwardCommit(bytes, &last)) {
    const std::string aside = StripExt(FileName) + kDamagedJournalExt;
    const bool kept = CopyFile(FileName, aside, true);
    WriteLog(1, '!', "  " + FileName + " is damaged" + (kept ? " (kept as " + aside + ")" : "") +
                         "; it is not used");
    return TResult::Fail(kIoDiskRead, "read", FileName);
  }
  CommitSeq = last.Seq;
  Packets = std::move(last.Packets);
  LastSlot = last.Slot;
  LastExtent = last.Extent;
  Saves = last.Save;
  return TResult();
}

TResult TForwardJournal::Save(uint64_t seq, const std::vector<TForwardPacketRec>& packets) {
  TForwardJournalHeader h{};
  std::memcpy(h.Signature, kSignature, sizeof kSignature);
  h.Count = static_cast<uint32_t>(packets.size());
  h.Seq = seq;
  std::string bytes(reinterpret_cast<const char*>(&h), sizeof h);
  bytes.append(reinterpret_cast<const char*>(packets.data()), packets.size() * sizeof(TForwardPacketRec));
  TForwardCommitEnd end{};
  end.Save = Saves + 1;
  end.Crc = JamCrc(bytes);
  bytes.append(reinterpret_cast<const char*>(&end), sizeof end);
  // In place into the slot the last commit does not use (slot 1 only
  // where slot 0 does not reach).
  const int slot = LastSlot < 0 ? -1 : 1 - LastSlot;
  const bool fits = bytes.size() <= kForwardSlotBytes && (slot == 0 || LastExtent <= kForwardSlotBytes);
  if (slot >= 0 && fits && SaveInPlace(bytes, slot)) {
    LastSlot = slot;
    LastExtent = static_cast<size_t>(slot) * kForwardSlotBytes + bytes.size();
    Saves = end.Save;
    return TResult();
  }
  // A new journal, one of an earlier version, or a large one: the file is
  // replaced as a whole, the commit in slot 0.
  File.Close();
  TResult r = ReplaceFileBytes(FileName, bytes.data(), bytes.size());
  if (r) {
    LastSlot = 0;
    LastExtent = bytes.size();
    Saves = end.Save;
  }
  return r;
}

// A commit goes into its slot with one write: a stop or a full disk spoils
// at most that slot, and the other keeps the commit before. Replacing the
// file at every commit would make the file system write the new file out
// at once (a rename over a file does), milliseconds a commit.
TResult TForwardJournal::SaveInPlace(const std::string& bytes, int slot) {
  if (!File.IsOpen()) {
    if (!FileExist(FileName)) return TResult::Fail(kIoFileNotFound, "open", FileName);
    File.Name = FileName;
    if (!ResetShared(File, 1, kShareFull)) return TResult::Fail(LastFileError, "open", FileName);
  }
  size_t wrote = 0;
  if (!SeekShared(File, static_cast<int64_t>(slot) * kForwardSlotBytes) ||
      !BlockWriteShared(File, bytes.data(), bytes.size(), &wrote) || wrote != bytes.size()) {
    const int rc = LastFileError == kIoOk ? kIoDiskWrite : LastFileError;
    File.Close();
    return TResult::Fail(rc, "write", FileName);
  }
  return TResult();
}

const TForwardPacketRec* TForwardJournal::Find(const std::string& name) const {
  for (const TForwardPacketRec& rec : Packets)
    if (rec.Name == name) return &rec;
  return nullptr;
}

TResult TForwardJournal::Recover() {
  TResult loaded = Load();
  if (!loaded) {
    // Without the sizes nothing is cut: the packets go out as they are.
    WriteLog(1, '!', "  " + loaded.Text() + "; the link packets in " + Dir + " are sent as they are");
    return TResult();
  }
  TResult r;
  for (const DirEntry& e : LinkPacketsIn(Dir)) {
    const TForwardPacketRec* rec = Find(e.name);
    if (rec != nullptr) {
      r.Also(PutBack(e.name, e.size, *rec));
      continue;
    }
    TResult gone = TResult::Of(CurrentEnv()->DeleteFile(Dir + e.name), "delete", Dir + e.name);
    if (gone)
      WriteLog(2, '!', "  " + e.name + " was begun after the last commit of a stopped run; its copies are forwarded again");
    else
      WriteLog(1, '!', "  " + gone.Text());
    r.Also(std::move(gone));
  }
  return r;
}

// The packet as it was committed: cut to the committed size and, unless it
// was complete then, ended there.
TResult TForwardJournal::PutBack(const std::string& name, int64_t size, const TForwardPacketRec& rec) {
  const std::string file = Dir + name;
  if (size < rec.Size) {
    WriteLog(1, '!', "  " + file + " is shorter than it was written; it is sent as it is");
    return TResult();
  }
  TSharedFile f(file);
  if (!ResetShared(f, 1, kShareExclusive)) {
    TResult r = TResult::Fail(LastFileError, "open", file);
    WriteLog(1, '!', "  " + r.Text() + " to end it after its last whole message");
    return r;
  }
  const int64_t whole = rec.Size + (rec.Finished ? 0 : 2);
  bool ended = rec.Finished != 0;
  if (!ended && size == whole) {
    // Ended already (by the run that stopped, or an earlier recovery)?
    char tail[2] = {1, 1};
    size_t got = 0;
    ended = SeekShared(f, rec.Size) && BlockReadShared(f, tail, 2, &got) && got == 2 &&
            std::memcmp(tail, kPacketEnd, 2) == 0;
  }
  if (ended && size == whole) return TResult();
  size_t wrote = 0;
  int rc = f.Handle->Truncate(rec.Size);
  if (rc == kIoOk && !rec.Finished &&
      (!SeekShared(f, rec.Size) || !BlockWriteShared(f, kPacketEnd, 2, &wrote) || wrote != 2))
    rc = LastFileError == kIoOk ? kIoDiskWrite : LastFileError;
  const int closed = f.Close();
  if (rc == kIoOk) rc = closed;
  if (rc == kIoOk) {
    WriteLog(2, '!', "  " + name + " of a stopped run ends after its last committed message");
    return TResult();
  }
  TResult r = TResult::Fail(rc, "write", file);
  WriteLog(1, '!', "  " + r.Text() + " to end it after its last committed message");
  return r;
}

TResult TForwardJournal::Commit(TEchoMailLinks& links) {
  // A packet that failed holds what no commit may take.
  TResult flushed = FlushLinkPackets(links);
  if (!flushed) return flushed;
  std::set<std::string> open;
  for (const TEchoMailLinkRec& link : links)
    if (link.PktFile) open.insert(JustFile(link.PktFile->FileName()));
  std::vector<TForwardPacketRec> now;
  for (const DirEntry& e : LinkPacketsIn(Dir)) {
    TForwardPacketRec rec{};
    rec.Name = e.name;
    rec.Finished = open.count(e.name) ? 0 : 1;
    rec.Size = e.size;
    now.push_back(rec);
  }
  TResult saved = Save(CommitSeq + 1, now);
  if (!saved) return saved;
  ++CommitSeq;
  Packets = std::move(now);
  return TResult();
}

TResult TForwardJournal::Tidy() {
  if (!FileExist(FileName)) return TResult();
  std::set<std::string> there;
  for (const DirEntry& e : LinkPacketsIn(Dir)) there.insert(e.name);
  std::vector<TForwardPacketRec> kept;
  for (const TForwardPacketRec& rec : Packets)
    if (there.count(rec.Name.Str())) kept.push_back(rec);
  if (kept.size() == Packets.size()) return TResult();
  TResult r = Save(CommitSeq, kept);
  if (r) Packets = std::move(kept);
  return r;
}

bool TForwardJournal::HasPackets() const { return !LinkPacketsIn(Dir).empty(); }

}  // namespace kelvo
