#include "echomail/toss_journal.h"

#include <algorithm>
#include <cstring>

#include "common/paths.h"
#include "platform/env.h"
#include "runner/status.h"

namespace kelvo {
namespace {

constexpr char kSignature[4] = {'K', 'T', 'J', '4'};

bool InUse(const TTossJournalRec& rec) {
  return std::memcmp(rec.Signature, kSignature, sizeof kSignature) == 0 && !rec.Packet.Empty();
}

// The packet the record speaks of is still there, unchanged.
bool PacketStillThere(const TTossJournalRec& rec) {
  FileInfo info;
  return CurrentEnv()->GetFileInfo(rec.Packet.Str(), &info) == kIoOk && info.is_regular &&
         info.size == rec.PacketSize && info.mtime == rec.PacketTime;
}

}  // namespace

bool TPacketProgress::HasFailed(uint32_t msg) const {
  uint16_t n = std::min<uint16_t>(Rec.FailedCount, kMaxFailedMsgs);
  return std::find(Rec.Failed, Rec.Failed + n, msg) != Rec.Failed + n;
}

bool TPacketProgress::Handled(uint32_t msg) const {
  if (msg <= Rec.Done) return !HasFailed(msg);
  uint16_t n = std::min<uint16_t>(Rec.PendingCount, kMaxPendingStores);
  for (uint16_t i = 0; i < n; ++i)
    if ((Rec.Pending[i].Kind & kPendingLanded) && Rec.Pending[i].Msg == msg) return true;
  return false;
}

bool TPacketProgress::MarkHandled(uint32_t msg) {
  uint16_t n = std::min<uint16_t>(Rec.FailedCount, kMaxFailedMsgs);
  uint32_t* end = std::remove(Rec.Failed, Rec.Failed + n, msg);
  Rec.FailedCount = static_cast<uint16_t>(end - Rec.Failed);
  std::fill(end, Rec.Failed + kMaxFailedMsgs, 0u);
  Rec.Done = std::max(Rec.Done, msg);
  return true;
}

bool TPacketProgress::MarkFailed(uint32_t msg) {
  if (!HasFailed(msg)) {
    if (Rec.FailedCount >= kMaxFailedMsgs) return false;
    Rec.Failed[Rec.FailedCount++] = msg;
  }
  Rec.Done = std::max(Rec.Done, msg);
  return true;
}

bool TPacketProgress::PendingRoom(const std::string& path) const {
  if (Rec.PendingCount >= kMaxPendingStores) return false;
  if (Rec.PendingBaseCount < kMaxPendingBases) return true;
  for (uint16_t b = 0; b < Rec.PendingBaseCount; ++b)
    if (Rec.PendingBases[b] == path) return true;
  return false;
}

void TPacketProgress::AddPending(const std::string& path, uint32_t msg, uint32_t number,
                                 uint32_t written, TPendingKind kind, const TDupeKey& key) {
  if (!PendingRoom(path)) return;
  uint16_t b = 0;
  while (b < Rec.PendingBaseCount && !(Rec.PendingBases[b] == path)) ++b;
  if (b == Rec.PendingBaseCount) Rec.PendingBases[Rec.PendingBaseCount++] = path;
  Rec.Pending[Rec.PendingCount++] = TPendingStore{msg, number, written, b, kind, key};
}

TTossJournalRec TPacketProgress::Intent() const {
  TTossJournalRec rec = Rec;
  rec.Done = CommittedDone;
  rec.FailedCount = CommittedFailedCount;
  std::copy(CommittedFailed, CommittedFailed + kMaxFailedMsgs, rec.Failed);
  return rec;
}

void TPacketProgress::Committed() {
  uint16_t kept = 0;
  for (uint16_t i = 0; i < std::min<uint16_t>(Rec.PendingCount, kMaxPendingStores); ++i) {
    const TPendingStore& p = Rec.Pending[i];
    if ((p.Kind & kPendingLanded) && p.Msg > Rec.Done) Rec.Pending[kept++] = p;
  }
  std::fill(Rec.Pending + kept, Rec.Pending + kMaxPendingStores, TPendingStore{});
  Rec.PendingCount = kept;
  for (uint16_t b = 0; b < Rec.PendingBaseCount; ++b) Rec.PendingBases[b] = "";
  Rec.PendingBaseCount = 0;
  CommittedDone = Rec.Done;
  CommittedFailedCount = Rec.FailedCount;
  std::copy(Rec.Failed, Rec.Failed + kMaxFailedMsgs, CommittedFailed);
}

void TTossJournal::Open(const std::string& file_name) {
  Close();
  FileName = file_name;
  Records.clear();
  TSharedFile f(FileName);
  if (!ResetShared(f, 1, kShareFull)) return;
  int64_t size = 0;
  if (f.Handle->Size(&size) != kIoOk) size = 0;
  size_t count = static_cast<size_t>(size) / sizeof(TTossJournalRec);
  std::vector<TTossJournalRec> read(count);
  size_t got = 0;
  if (count > 0) BlockReadShared(f, read.data(), count * sizeof(TTossJournalRec), &got);
  f.Close();
  read.resize(got / sizeof(TTossJournalRec));
  for (const TTossJournalRec& rec : read) {
    if (InUse(rec) && PacketStillThere(rec)) Records.push_back(rec);
  }
  // The file is written again as it now stands, without the stale records.
  Dirty = Records.size() != read.size();
}

TPacketProgress TTossJournal::Begin(const std::string& packet, int64_t size, int64_t time) {
  TPacketProgress p;
  for (size_t i = 0; i < Records.size(); ++i) {
    const TTossJournalRec& rec = Records[i];
    if (InUse(rec) && rec.Packet == packet && rec.PacketSize == size && rec.PacketTime == time) {
      p.Slot = static_cast<int>(i);
      p.Rec = rec;
      p.CommittedDone = rec.Done;
      p.CommittedFailedCount = rec.FailedCount;
      std::copy(rec.Failed, rec.Failed + kMaxFailedMsgs, p.CommittedFailed);
      return p;
    }
  }
  std::memset(&p.Rec, 0, sizeof p.Rec);
  std::memcpy(p.Rec.Signature, kSignature, sizeof kSignature);
  p.Rec.Packet = packet;
  p.Rec.PacketSize = size;
  p.Rec.PacketTime = time;
  return p;
}

// The records as they stand replace the file as a whole, so that no
// moment leaves it without them.
bool TTossJournal::Rewrite() {
  File.Close();
  bool ok = ReplaceFileBytes(FileName, Records.data(), Records.size() * sizeof(TTossJournalRec));
  if (ok) Dirty = false;
  return ok;
}

bool TTossJournal::OpenFile() {
  if (File.IsOpen()) return true;
  // Stale records go first: the file is laid out as Records are.
  if (Dirty && !Rewrite()) return false;
  File.Name = FileName;
  if (ResetShared(File, 1, kShareFull)) return true;
  return RewriteShared(File, 1, kShareFull);
}

bool TTossJournal::Write(TPacketProgress& progress) {
  return WriteRecord(progress, progress.Rec);
}

bool TTossJournal::WriteIntent(TPacketProgress& progress) {
  return WriteRecord(progress, progress.Intent());
}

bool TTossJournal::WriteRecord(TPacketProgress& progress, const TTossJournalRec& rec) {
  if (progress.Slot < 0) {
    // A free record is reused, else one is added at the end.
    for (size_t i = 0; i < Records.size() && progress.Slot < 0; ++i)
      if (!InUse(Records[i])) progress.Slot = static_cast<int>(i);
    if (progress.Slot < 0) {
      progress.Slot = static_cast<int>(Records.size());
      Records.emplace_back();
    }
  }
  Records[static_cast<size_t>(progress.Slot)] = rec;
  size_t wrote = 0;
  bool ok = OpenFile() &&
            SeekShared(File, static_cast<int64_t>(progress.Slot) * sizeof(TTossJournalRec)) &&
            BlockWriteShared(File, &rec, sizeof rec, &wrote) && wrote == sizeof rec;
  if (!ok) WriteLog(1, '!', "  Cannot write " + FileName);
  return ok;
}

void TTossJournal::Finish(TPacketProgress& progress) {
  if (progress.Slot >= 0 && static_cast<size_t>(progress.Slot) < Records.size()) {
    Records[static_cast<size_t>(progress.Slot)].Packet = "";
    Dirty = true;
  }
  progress.Slot = -1;
}

void TTossJournal::Close() {
  File.Close();
  if (FileName.empty()) return;
  std::vector<TTossJournalRec> kept;
  for (const TTossJournalRec& rec : Records)
    if (InUse(rec)) kept.push_back(rec);
  if (kept.empty()) {
    if (FileExist(FileName)) DeleteFile(FileName);
  } else if (Dirty || kept.size() != Records.size()) {
    Records = kept;
    if (!Rewrite()) WriteLog(1, '!', "  Cannot write " + FileName);
  }
  Records.clear();
  Dirty = false;
  FileName.clear();
}

}  // namespace kelvo
