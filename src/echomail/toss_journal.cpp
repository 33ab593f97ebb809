/*
 * Keeps a file of fixed-size packet records and their copy in memory, where an index in Records is
 * also the record's place in the file. Open loads the sound records, and Begin hands out a
 * TPacketProgress, a private copy that the marking methods change without touching the file.
 * WriteIntent puts a batch on disk before its stores are made, and Write the progress after them.
 * Finish frees a record in memory; Close packs the file or deletes it. Dirty tells that file and
 * Records may differ, so the file is replaced whole before it is opened for writing in place.
 */
#include "echomail/toss_journal.h"

#include <algorithm>
#include <cstring>

#include "common/paths.h"
#include "common/strings.h"
#include "platform/env.h"
#include "runner/status.h"

namespace kelvo {
namespace {

// Four bytes without a terminating zero, hence memcmp. Changing them makes the records of an
// existing journal count as damaged.
constexpr char kSignature[4] = {'K', 'T', 'J', '4'};

bool Signed(const TTossJournalRec& rec) {
  return std::memcmp(rec.Signature, kSignature, sizeof kSignature) == 0;
}

bool InUse(const TTossJournalRec& rec) { return Signed(rec) && !rec.Packet.Empty(); }

// A record of nothing but zero bytes, or one signed and naming no packet,
// is a free one.
bool Free(const TTossJournalRec& rec) {
  if (Signed(rec)) return rec.Packet.Empty();
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&rec);
  return std::all_of(p, p + sizeof rec, [](uint8_t b) { return b == 0; });
}

// The packet the record speaks of is still there, unchanged.
bool PacketStillThere(const TTossJournalRec& rec) {
  FileInfo info;
  // A failed look-up counts as a packet that is gone, so its record is dropped.
  return CurrentEnv()->GetFileInfo(rec.Packet.Str(), &info) == kIoOk && info.is_regular &&
         info.size == rec.PacketSize && info.mtime == rec.PacketTime;
}

}  // namespace

bool TPacketProgress::HasFailed(uint32_t msg) const {
  uint16_t n = std::min<uint16_t>(Rec.FailedCount, kMaxFailedMsgs);
  return std::find(Rec.Failed, Rec.Failed + n, msg) != Rec.Failed + n;
}

// With Done 6, Failed {4} and a landed store of message 9, messages 1 to 3, 5, 6 and 9 are
// handled, while 4, 7 and 8 are still to do.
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
  // Done covers every message below it that is not in Failed, so messages have to be marked in
  // packet order: going from 4 straight to 6 would count 5 as handled.
  Rec.Done = std::max(Rec.Done, msg);
  return true;
}

bool TPacketProgress::MarkFailed(uint32_t msg) {
  if (!HasFailed(msg)) {
    // Done has not moved yet when the table is full, so the refused message is not taken for
    // handled. One that is already in Failed needs no new place and succeeds even then.
    if (Rec.FailedCount >= kMaxFailedMsgs) return false;
    Rec.Failed[Rec.FailedCount++] = msg;
  }
  Rec.Done = std::max(Rec.Done, msg);
  return true;
}

// Done and Failed are cut together, since a failed number above Done makes Damage reject the
// record. With Done 10 and Failed {3, 7}, a cut at 7 leaves Done 6 and Failed {3}.
void TPacketProgress::CutAt(uint32_t msg) {
  if (msg == 0 || Rec.Done < msg) {
    if (msg > 0) Rec.Done = std::min(Rec.Done, msg - 1);
  } else {
    Rec.Done = msg - 1;
  }
  uint16_t n = std::min<uint16_t>(Rec.FailedCount, kMaxFailedMsgs);
  uint32_t* end = std::remove_if(Rec.Failed, Rec.Failed + n, [msg](uint32_t f) { return f >= msg; });
  Rec.FailedCount = static_cast<uint16_t>(end - Rec.Failed);
  std::fill(end, Rec.Failed + kMaxFailedMsgs, 0u);
}

void TPacketProgress::MarkLanded(uint32_t msg) {
  uint16_t n = std::min<uint16_t>(Rec.PendingCount, kMaxPendingStores);
  for (uint16_t i = 0; i < n; ++i) {
    TPendingStore& p = Rec.Pending[i];
    if (p.Msg != msg || (p.Kind & kPendingLanded)) continue;
    p.Kind |= kPendingLanded;
    // The base table is emptied by Committed while landed stores stay, so an index left here would
    // point at nothing, or at another base later.
    p.Base = kNoPendingBase;
    return;
  }
}

bool TPacketProgress::PendingRoom(const std::string& path) const {
  if (Rec.PendingCount >= kMaxPendingStores) return false;
  // A path that is new needs a free base entry as well as a free store entry; once all 64 bases
  // are taken, only paths already in the table have room.
  if (Rec.PendingBaseCount < kMaxPendingBases) return true;
  for (uint16_t b = 0; b < Rec.PendingBaseCount; ++b)
    if (Rec.PendingBases[b] == path) return true;
  return false;
}

void TPacketProgress::AddPending(const std::string& path, uint32_t msg, uint32_t number,
                                 uint32_t written, TPendingKind kind, const TDupeKey& key) {
  // Without room the store is not recorded and the caller is not told, so PendingRoom has to be
  // asked first.
  if (!PendingRoom(path)) return;
  uint16_t b = 0;
  while (b < Rec.PendingBaseCount && !(Rec.PendingBases[b] == path)) ++b;
  if (b == Rec.PendingBaseCount) Rec.PendingBases[Rec.PendingBaseCount++] = path;
  Rec.Pending[Rec.PendingCount++] = TPendingStore{msg, number, written, b, kind, key};
}

TTossJournalRec TPacketProgress::Intent() const {
  TTossJournalRec rec = Rec;
  // Only the batch's stores are new in this record. If 10 was committed and the batch brought Done
  // to 40, the record still says 10: after a stop, messages 11 to 40 count as handled only where
  // their stores are found. Failed goes back along with Done because the two must agree.
  rec.Done = CommittedDone;
  rec.FailedCount = CommittedFailedCount;
  std::copy(CommittedFailed, CommittedFailed + kMaxFailedMsgs, rec.Failed);
  return rec;
}

void TPacketProgress::Committed() {
  uint16_t kept = 0;
  for (uint16_t i = 0; i < std::min<uint16_t>(Rec.PendingCount, kMaxPendingStores); ++i) {
    const TPendingStore& p = Rec.Pending[i];
    // Handled looks at landed stores only beyond Done, so the others can go: with Done 6 and
    // landed stores of 5 and 9, only 9 is kept. The kept ones move to the front in place, which
    // works because kept never passes i.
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

std::string TTossJournal::Damage(const TTossJournalRec& rec) {
  if (Free(rec)) return "";
  if (!Signed(rec)) return "no signature";
  // The three counts are checked before the loops below use them as bounds for the fixed arrays.
  if (rec.FailedCount > kMaxFailedMsgs) return "failed count " + IntToStr(rec.FailedCount);
  if (rec.PendingCount > kMaxPendingStores) return "store count " + IntToStr(rec.PendingCount);
  if (rec.PendingBaseCount > kMaxPendingBases) return "base count " + IntToStr(rec.PendingBaseCount);
  for (uint16_t i = 0; i < rec.FailedCount; ++i)
    if (rec.Failed[i] == 0 || rec.Failed[i] > rec.Done) return "failed message " + IntToStr(rec.Failed[i]);
  for (uint16_t i = 0; i < rec.PendingCount; ++i) {
    const TPendingStore& p = rec.Pending[i];
    const uint16_t kind = p.Kind & ~kPendingLanded;
    if (p.Msg == 0 || (kind != pkEchoMail && kind != pkOther))
      return "store " + IntToStr(i + 1) + " of kind " + IntToStr(p.Kind);
    // A landed store has no base any more (kNoPendingBase), so only the others must point into the
    // table.
    if (!(p.Kind & kPendingLanded) && p.Base >= rec.PendingBaseCount)
      return "store " + IntToStr(i + 1) + " in base " + IntToStr(p.Base);
  }
  return "";
}

// A copy of the file as it is stays for whoever wants to look at it; the
// records that are sound are written back without the others (Dirty).
void TTossJournal::SetAside(const std::string& why) {
  const std::string aside = StripExt(FileName) + kDamagedJournalExt;
  const bool kept = CopyFile(FileName, aside, true);
  WriteLog(1, '!', "  " + FileName + " is damaged (" + why + "); " +
                       (kept ? "it is kept as " + aside + " and" : "") +
                       " the packets of its damaged records are tossed from their start");
}

TResult TTossJournal::Open(const std::string& file_name) {
  // A journal still open is finished under its old name first; a failure there is logged and does
  // not stop the new one from loading.
  TResult closed = Close();
  if (!closed) WriteLog(1, '!', "  " + closed.Text());
  FileName = file_name;
  Records.clear();
  if (!FileExist(FileName)) return TResult();
  TSharedFile f(FileName);
  if (!ResetShared(f, 1, kShareFull)) return TResult::Fail(LastFileError, "open", FileName);
  int64_t size = 0;
  int rc = f.Handle->Size(&size);
  if (rc != kIoOk) return TResult::Fail(rc, "read", FileName);
  // A record torn off the end (a run stopped while it added one) names a
  // packet no batch of which went out yet: it is not needed.
  size_t count = static_cast<size_t>(size) / sizeof(TTossJournalRec);
  // The division drops a torn tail: 30000 bytes hold one whole record of 22952. The next record
  // added goes to offset 22952 and so over the torn bytes.
  std::vector<TTossJournalRec> read(count);
  size_t got = 0;
  if (count > 0 && (!BlockReadShared(f, read.data(), count * sizeof(TTossJournalRec), &got) ||
                    got != count * sizeof(TTossJournalRec)))
    return TResult::Fail(LastFileError == kIoOk ? kIoDiskRead : LastFileError, "read", FileName);
  f.Close();
  std::string damage;
  for (size_t i = 0; i < read.size(); ++i) {
    const std::string why = Damage(read[i]);
    if (!why.empty()) {
      if (damage.empty()) damage = "record " + IntToStr(static_cast<int64_t>(i) + 1) + ": " + why;
      continue;
    }
    // Dropping a record shifts those after it to lower indexes than their places in the file. The
    // size comparison below then sets Dirty, and OpenFile lays the file out anew before anything
    // is written by index.
    if (InUse(read[i]) && PacketStillThere(read[i])) Records.push_back(read[i]);
  }
  // The copy is taken while the file still holds the damaged records, before any rewrite loses
  // them.
  if (!damage.empty()) SetAside(damage);
  // The file is written again as it now stands, without the stale records.
  Dirty = Records.size() != read.size();
  return TResult();
}

TPacketProgress TTossJournal::Begin(const std::string& packet, int64_t size, int64_t time) {
  TPacketProgress p;
  for (size_t i = 0; i < Records.size(); ++i) {
    const TTossJournalRec& rec = Records[i];
    // Size and time must match too, so another packet that reuses the name starts from its first
    // message.
    if (InUse(rec) && rec.Packet == packet && rec.PacketSize == size && rec.PacketTime == time) {
      p.Slot = static_cast<int>(i);
      p.Rec = rec;
      p.CommittedDone = rec.Done;
      p.CommittedFailedCount = rec.FailedCount;
      std::copy(rec.Failed, rec.Failed + kMaxFailedMsgs, p.CommittedFailed);
      return p;
    }
  }
  // Slot stays -1 here: a fresh packet gets a place in the journal only with its first write.
  std::memset(&p.Rec, 0, sizeof p.Rec);
  std::memcpy(p.Rec.Signature, kSignature, sizeof kSignature);
  p.Rec.Packet = packet;
  p.Rec.PacketSize = size;
  p.Rec.PacketTime = time;
  return p;
}

// The records as they stand replace the file as a whole, so that no
// moment leaves it without them.
TResult TTossJournal::Rewrite() {
  File.Close();
  TResult r = ReplaceFileBytes(FileName, Records.data(), Records.size() * sizeof(TTossJournalRec));
  if (r) Dirty = false;
  return r;
}

TResult TTossJournal::OpenFile() {
  // While the file stays open, Dirty leads to no rewrite. Finish may set it then, but moves no
  // record, so the places still match.
  if (File.IsOpen()) return TResult();
  // Stale records go first: the file is laid out as Records are.
  if (Dirty) {
    TResult r = Rewrite();
    if (!r) return r;
  }
  File.Name = FileName;
  if (ResetShared(File, 1, kShareFull) || RewriteShared(File, 1, kShareFull)) return TResult();
  return TResult::Fail(LastFileError, "open", FileName);
}

// Rec is written as it stands, with any stores still in it; they leave the record only once
// Committed has cleared them.
TResult TTossJournal::Write(TPacketProgress& progress) {
  return WriteRecord(progress, progress.Rec);
}

TResult TTossJournal::WriteIntent(TPacketProgress& progress) {
  return WriteRecord(progress, progress.Intent());
}

TResult TTossJournal::WriteRecord(TPacketProgress& progress, const TTossJournalRec& rec) {
  const int slot_before = progress.Slot;
  if (progress.Slot < 0) {
    // A free record is reused, else one is added at the end.
    for (size_t i = 0; i < Records.size() && progress.Slot < 0; ++i)
      if (!InUse(Records[i])) progress.Slot = static_cast<int>(i);
    if (progress.Slot < 0) {
      progress.Slot = static_cast<int>(Records.size());
      Records.emplace_back();
    }
  }
  TTossJournalRec& slot = Records[static_cast<size_t>(progress.Slot)];
  const TTossJournalRec before = slot;
  // Set before OpenFile, which may write the whole file from Records and then includes this record
  // already.
  slot = rec;
  TResult r = OpenFile();
  size_t wrote = 0;
  // The file is opened with a unit of one byte, so the place is given in bytes: slot 2 starts at
  // 45904.
  if (r && (!SeekShared(File, static_cast<int64_t>(progress.Slot) * sizeof(TTossJournalRec)) ||
            !BlockWriteShared(File, &rec, sizeof rec, &wrote) || wrote != sizeof rec))
    r = TResult::Fail(LastFileError, "write", FileName);
  if (!r) {
    // Records keep what the file is to hold: the record as it was, written
    // whole again (over what a short write left) before anything else.
    slot = before;
    // A packet that had no slot is without one again. The record added for it stays in Records,
    // all zero and therefore free, and the next attempt can take it.
    progress.Slot = slot_before;
    File.Close();
    Dirty = true;
  }
  return r;
}

void TTossJournal::Finish(TPacketProgress& progress) {
  if (progress.Slot >= 0 && static_cast<size_t>(progress.Slot) < Records.size()) {
    // The record is emptied but not erased, since erasing would shift the slots other packets
    // hold.
    Records[static_cast<size_t>(progress.Slot)].Packet = "";
    Dirty = true;
  }
  progress.Slot = -1;
}

TResult TTossJournal::Close() {
  File.Close();
  if (FileName.empty()) return TResult();
  std::vector<TTossJournalRec> kept;
  for (const TTossJournalRec& rec : Records)
    if (InUse(rec)) kept.push_back(rec);
  TResult r;
  if (kept.empty()) {
    if (FileExist(FileName)) r = TResult::Of(CurrentEnv()->DeleteFile(FileName), "delete", FileName);
  } else if (Dirty || kept.size() != Records.size()) {
    // Packing changes the indexes, so a Slot from before Close means nothing afterwards.
    Records = kept;
    r = Rewrite();
  }
  // The state is cleared after a failure as well; a second Close finds no file name and returns at
  // once.
  Records.clear();
  Dirty = false;
  FileName.clear();
  return r;
}

}  // namespace kelvo
