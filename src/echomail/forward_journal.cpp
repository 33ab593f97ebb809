#include "echomail/forward_journal.h"

#include <cstring>
#include <set>
#include <utility>

#include "common/file_access.h"
#include "common/paths.h"
#include "runner/globals.h"
#include "runner/status.h"

namespace kelvo {
namespace {

constexpr char kSignature[4] = {'K', 'F', 'J', '1'};
constexpr char kPacketEnd[2] = {0, 0};
// A journal of at most one page is written in place (see SaveInPlace).
constexpr size_t kInPlaceBytes = 4096;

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
  if (!FileExist(FileName)) return TResult();  // nothing was ever committed
  TSharedFile f(FileName);
  if (!ResetShared(f, 1, kShareReadOnly)) return TResult::Fail(LastFileError, "open", FileName);
  int64_t size = 0;
  int rc = f.Handle->Size(&size);
  if (rc != kIoOk) return TResult::Fail(rc, "read", FileName);
  TForwardJournalHeader h{};
  size_t got = 0;
  if (!BlockReadShared(f, &h, sizeof h, &got)) return TResult::Fail(LastFileError, "read", FileName);
  // Only a journal that is what its header says is trusted: a count that
  // does not match the size is damage, not a number of records.
  const bool sound = got == sizeof h && std::memcmp(h.Signature, kSignature, sizeof kSignature) == 0 &&
                     static_cast<uint64_t>(size) ==
                         sizeof h + static_cast<uint64_t>(h.Count) * sizeof(TForwardPacketRec);
  if (!sound) {
    f.Close();
    const std::string aside = StripExt(FileName) + kDamagedJournalExt;
    const bool kept = CopyFile(FileName, aside, true);
    WriteLog(1, '!', "  " + FileName + " is damaged" + (kept ? " (kept as " + aside + ")" : "") +
                         "; it is not used");
    return TResult::Fail(kIoDiskRead, "read", FileName);
  }
  Packets.resize(h.Count);
  const size_t bytes = Packets.size() * sizeof(TForwardPacketRec);
  if (bytes > 0 && (!BlockReadShared(f, Packets.data(), bytes, &got) || got != bytes)) {
    Packets.clear();
    return TResult::Fail(LastFileError == kIoOk ? kIoDiskRead : LastFileError, "read", FileName);
  }
  f.Close();
  CommitSeq = h.Seq;
  return TResult();
}

TResult TForwardJournal::Save(uint64_t seq, const std::vector<TForwardPacketRec>& packets) {
  TForwardJournalHeader h{};
  std::memcpy(h.Signature, kSignature, sizeof kSignature);
  h.Count = static_cast<uint32_t>(packets.size());
  h.Seq = seq;
  std::string bytes(reinterpret_cast<const char*>(&h), sizeof h);
  bytes.append(reinterpret_cast<const char*>(packets.data()), packets.size() * sizeof(TForwardPacketRec));
  if (bytes.size() <= kInPlaceBytes && SaveInPlace(bytes)) return TResult();
  // A new journal, or a large one: the file is replaced as a whole.
  File.Close();
  TResult r = ReplaceFileBytes(FileName, bytes.data(), bytes.size());
  if (r) FileSize = static_cast<int64_t>(bytes.size());
  return r;
}

// A commit goes over the last one in place, with one write from the start
// of the file: a stop sees the one or the other, never a mix, as with a
// record of the toss journal. Replacing the file at every commit would make
// the file system write the new file out at once (a rename over a file
// does), milliseconds a commit. A journal that is not there yet, or that
// cannot be written in place, is replaced as a whole instead.
TResult TForwardJournal::SaveInPlace(const std::string& bytes) {
  if (!File.IsOpen()) {
    if (!FileExist(FileName)) return TResult::Fail(kIoFileNotFound, "open", FileName);
    File.Name = FileName;
    if (!ResetShared(File, 1, kShareFull)) return TResult::Fail(LastFileError, "open", FileName);
    int rc = File.Handle->Size(&FileSize);
    if (rc != kIoOk) {
      File.Close();
      return TResult::Fail(rc, "read", FileName);
    }
  }
  size_t wrote = 0;
  const int64_t size = static_cast<int64_t>(bytes.size());
  // Records past the count are not read: a shorter journal is cut only
  // after its write.
  int rc = kIoOk;
  if (!SeekShared(File, 0) || !BlockWriteShared(File, bytes.data(), bytes.size(), &wrote) ||
      wrote != bytes.size())
    rc = LastFileError == kIoOk ? kIoDiskWrite : LastFileError;
  if (rc == kIoOk && FileSize > size) rc = File.Handle->Truncate(size);
  if (rc != kIoOk) {
    File.Close();
    return TResult::Fail(rc, "write", FileName);
  }
  FileSize = size;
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
