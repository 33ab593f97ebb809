// TJamBase: the writes of the other parts, and the deferred appends of a
// writer that saves many messages under one lock. What waits lies at the
// end of its file (its TJamFile keeps it); reads see it there, a write over
// it changes it where it waits, and a flush writes each file's share at
// once: texts, headers, then the index entries that make the messages
// exist.
#include <algorithm>
#include <cstring>

#include "msgbase/jam_base.h"

namespace kelvo {
namespace {

// A share of texts or headers that has grown this large goes out at once,
// so that a long message or a long batch costs bounded memory.
constexpr size_t kMaxWaitingShare = 256 * 1024;

}  // namespace

int64_t TJamBase::FileSize(TJamFile& f) {
  int64_t size = 0;
  int rc = f.Size(&size);
  if (rc != kIoOk) LastError = rc;
  return size;
}

int TJamBase::WriteAt(TJamFile& f, int64_t offset, const void* buf, size_t n) {
  if (f.ReachesWaiting(offset, n)) {
    if (f.WriteIntoWaiting(offset, buf, n)) return kIoOk;
    // Across the waiting bytes: they go first.
    if (!FlushAppends()) return LastError;
  }
  return f.DiskWriteAt(offset, buf, n);
}

int TJamBase::AppendShare(TJamFile& f, int64_t offset, const void* buf, size_t n) {
  if (!DeferringAppends) return WriteAt(f, offset, buf, n);
  if (f.HasWaiting() && offset != f.WaitingEnd()) {
    // Not where the waiting bytes end: a text or header share may go out
    // before the rest.
    int rc = WriteOutShare(f);
    if (rc != kIoOk) return rc;
  }
  f.AddWaiting(offset, buf, n);
  if (f.WaitingBytes() >= kMaxWaitingShare) return WriteOutShare(f);
  return kIoOk;
}

int TJamBase::AppendEntry(int64_t offset, const TJamIndexRec& entry) {
  if (!DeferringAppends) return WriteAt(Jdx, offset, &entry, sizeof entry);
  // Not where the waiting entries end: an entry must not go out before the
  // texts and headers, so everything goes.
  if (Jdx.HasWaiting() && offset != Jdx.WaitingEnd() && !FlushAppends()) return LastError;
  Jdx.AddWaiting(offset, &entry, sizeof entry);
  return kIoOk;
}

int TJamBase::WriteOutShare(TJamFile& f) {
  if (!f.HasWaiting()) return kIoOk;
  int rc = f.WriteOutWaiting();
  // A share that did not go out takes the deferred saves with it: none of
  // their index entries may follow.
  if (rc != kIoOk && ShareError == kIoOk && DeferredSaves > 0) ShareError = rc;
  return rc;
}

uint32_t TJamBase::LandedEntries() {
  std::vector<uint8_t> disk(Jdx.WaitingBytes());
  size_t got = 0;
  if (Jdx.DiskReadAt(Jdx.WaitingStart(), disk.data(), disk.size(), &got) != kIoOk) return 0;
  uint32_t landed = 0;
  while ((landed + 1) * sizeof(TJamIndexRec) <= got &&
         std::memcmp(disk.data() + landed * sizeof(TJamIndexRec),
                     Jdx.WaitingData() + landed * sizeof(TJamIndexRec), sizeof(TJamIndexRec)) == 0)
    ++landed;
  return std::min(landed, DeferredSaves);
}

void TJamBase::ForgetWindows() {
  ForgetSizes();
  IndexStart = -10;
  IndexCount = 0;
  ReadStart = -10;
  ReadCount = 0;
  LoadedOffset = -1;
  LoadedNumber = -1;
  JustSaved = false;
  Jhr.DropWindow();
}

TResult TJamBase::FlushAppends() {
  FirstUnlanded = FirstDeferredNumber + DeferredSaves;
  int rc = ShareError;
  ShareError = kIoOk;
  if (rc == kIoOk) rc = WriteOutShare(Jdt);
  if (rc == kIoOk) rc = WriteOutShare(Jhr);
  uint32_t landed = DeferredSaves;
  if (rc == kIoOk && Jdx.HasWaiting()) {
    rc = Jdx.DiskWriteAt(Jdx.WaitingStart(), Jdx.WaitingData(), Jdx.WaitingBytes());
    if (rc != kIoOk) landed = LandedEntries();
  } else if (rc != kIoOk) {
    landed = 0;
  }
  if (rc == kIoOk) {
    Jdt.DropWaiting();
    Jhr.DropWaiting();
    Jdx.DropWaiting();
    ShareError = kIoOk;
    DeferredSaves = 0;
    return TResult();
  }
  ForgetDeferred(landed);
  return Failed(rc, "write message base");
}

void TJamBase::DiscardAppends() {
  if (DeferredSaves == 0 && DeferredBytes() == 0) return;
  ForgetDeferred(0);
}

void TJamBase::ForgetDeferred(uint32_t landed) {
  Jdt.DropWaiting();
  Jhr.DropWaiting();
  Jdx.DropWaiting();
  ShareError = kIoOk;
  const uint32_t lost = DeferredSaves - std::min(landed, DeferredSaves);
  DeferredSaves = 0;
  // The header info counts what is there; nothing kept in memory is
  // trusted to describe the files any more.
  FirstUnlanded = FirstDeferredNumber + landed;
  Info.ActiveMsgs -= std::min(Info.ActiveMsgs, lost);
  Info.ModCounter -= std::min(Info.ModCounter, lost);
  ForgetWindows();
}

TResult TJamBase::SetDeferAppends(bool on) {
  TResult flushed = on || DeferredBytes() == 0 ? TResult() : FlushAppends();
  DeferringAppends = on;
  return flushed;
}

}  // namespace kelvo
