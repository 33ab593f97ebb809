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

std::string ForwardPacketPath() { return ParentDir(DirSlash(TempPath)) + "outlink/"; }

TForwardJournal::TForwardJournal(std::string file_name, std::string dir)
    : FileName(std::move(file_name)), Dir(DirSlash(dir)) {}

bool TForwardJournal::Load() {
  File.Close();
  CommitSeq = 0;
  Packets.clear();
  if (!FileExist(FileName)) return true;  // nothing was ever committed
  TSharedFile f(FileName);
  if (!ResetShared(f, 1, kShareReadOnly)) return false;
  TForwardJournalHeader h{};
  size_t got = 0;
  bool ok = BlockReadShared(f, &h, sizeof h, &got) && got == sizeof h &&
            std::memcmp(h.Signature, kSignature, sizeof kSignature) == 0;
  if (ok) {
    Packets.resize(h.Count);
    size_t bytes = Packets.size() * sizeof(TForwardPacketRec);
    ok = bytes == 0 || (BlockReadShared(f, Packets.data(), bytes, &got) && got == bytes);
  }
  f.Close();
  if (!ok) {
    Packets.clear();
    return false;
  }
  CommitSeq = h.Seq;
  return true;
}

bool TForwardJournal::Save(uint64_t seq, const std::vector<TForwardPacketRec>& packets) {
  TForwardJournalHeader h{};
  std::memcpy(h.Signature, kSignature, sizeof kSignature);
  h.Count = static_cast<uint32_t>(packets.size());
  h.Seq = seq;
  std::string bytes(reinterpret_cast<const char*>(&h), sizeof h);
  bytes.append(reinterpret_cast<const char*>(packets.data()), packets.size() * sizeof(TForwardPacketRec));
  if (bytes.size() <= kInPlaceBytes && SaveInPlace(bytes)) return true;
  // A new journal, or a large one: the file is replaced as a whole.
  File.Close();
  if (!ReplaceFileBytes(FileName, bytes.data(), bytes.size())) return false;
  FileSize = static_cast<int64_t>(bytes.size());
  return true;
}

// A commit goes over the last one in place, with one write from the start
// of the file: a stop sees the one or the other, never a mix, as with a
// record of the toss journal. Replacing the file at every commit would make
// the file system write the new file out at once (a rename over a file
// does), milliseconds a commit. A journal that is not there yet, or that
// cannot be written in place, is replaced as a whole instead.
bool TForwardJournal::SaveInPlace(const std::string& bytes) {
  if (!File.IsOpen()) {
    if (!FileExist(FileName)) return false;
    File.Name = FileName;
    if (!ResetShared(File, 1, kShareFull)) return false;
    if (File.Handle->Size(&FileSize) != kIoOk) {
      File.Close();
      return false;
    }
  }
  size_t wrote = 0;
  const int64_t size = static_cast<int64_t>(bytes.size());
  // Records past the count are not read: a shorter journal is cut only
  // after its write.
  bool ok = SeekShared(File, 0) && BlockWriteShared(File, bytes.data(), bytes.size(), &wrote) &&
            wrote == bytes.size() && (FileSize <= size || File.Handle->Truncate(size) == kIoOk);
  if (!ok) {
    File.Close();
    return false;
  }
  FileSize = size;
  return true;
}

const TForwardPacketRec* TForwardJournal::Find(const std::string& name) const {
  for (const TForwardPacketRec& rec : Packets)
    if (rec.Name == name) return &rec;
  return nullptr;
}

void TForwardJournal::Recover() {
  if (!Load()) {
    // Without the sizes nothing is cut: the packets go out as they are.
    WriteLog(1, '!', "  Cannot read " + FileName + "; the link packets in " + Dir + " are sent as they are");
    return;
  }
  for (const DirEntry& e : LinkPacketsIn(Dir)) {
    const TForwardPacketRec* rec = Find(e.name);
    if (rec != nullptr) {
      PutBack(e.name, e.size, *rec);
    } else if (DeleteFile(Dir + e.name)) {
      WriteLog(2, '!', "  " + e.name + " was begun after the last commit of a stopped run; its copies are forwarded again");
    } else {
      WriteLog(1, '!', "  Cannot delete " + Dir + e.name);
    }
  }
}

// The packet as it was committed: cut to the committed size and, unless it
// was complete then, ended there.
void TForwardJournal::PutBack(const std::string& name, int64_t size, const TForwardPacketRec& rec) {
  const std::string file = Dir + name;
  if (size < rec.Size) {
    WriteLog(1, '!', "  " + file + " is shorter than it was written; it is sent as it is");
    return;
  }
  TSharedFile f(file);
  if (!ResetShared(f, 1, kShareExclusive)) {
    WriteLog(1, '!', "  Cannot open " + file + " to end it after its last whole message");
    return;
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
  if (ended && size == whole) return;
  size_t wrote = 0;
  bool ok = f.Handle->Truncate(rec.Size) == kIoOk;
  if (ok && !rec.Finished)
    ok = SeekShared(f, rec.Size) && BlockWriteShared(f, kPacketEnd, 2, &wrote) && wrote == 2;
  if (f.Close() != kIoOk) ok = false;
  if (ok)
    WriteLog(2, '!', "  " + name + " of a stopped run ends after its last committed message");
  else
    WriteLog(1, '!', "  Cannot end " + file + " after its last committed message");
}

bool TForwardJournal::Commit(TEchoMailLinks& links) {
  FlushLinkPackets(links);  // a link that fails is logged, its packet gone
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
  if (!Save(CommitSeq + 1, now)) {
    WriteLog(1, '!', "  Cannot write " + FileName + "; copies forwarded since " +
                         "its last commit would be lost to a stop of the run");
    return false;
  }
  ++CommitSeq;
  Packets = std::move(now);
  return true;
}

void TForwardJournal::Tidy() {
  if (!FileExist(FileName)) return;
  std::set<std::string> there;
  for (const DirEntry& e : LinkPacketsIn(Dir)) there.insert(e.name);
  std::vector<TForwardPacketRec> kept;
  for (const TForwardPacketRec& rec : Packets)
    if (there.count(rec.Name.Str())) kept.push_back(rec);
  if (kept.size() == Packets.size()) return;
  if (Save(CommitSeq, kept)) Packets = std::move(kept);
}

bool TForwardJournal::HasPackets() const { return !LinkPacketsIn(Dir).empty(); }

}  // namespace kelvo
