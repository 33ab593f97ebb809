// TJamBase: the file access of the other parts, and the deferred appends of
// a writer that saves many messages under one lock. What waits lies at the
// end of its file; reads see it there, a write over it changes it where it
// waits, and a flush writes each file's share at once: texts, headers, then
// the index entries that make the messages exist.
#include <algorithm>
#include <cstring>

#include "msgbase/jam_base.h"

namespace kelvo {
namespace {

// A share of texts or headers that has grown this large goes out at once,
// so that a long message or a long batch costs bounded memory.
constexpr size_t kMaxWaitingShare = 256 * 1024;

}  // namespace

TJamBase::TAppendBuffer* TJamBase::AppendsOf(const TSharedFile& f) {
  if (&f == &Jdt) return &JdtAppends;
  if (&f == &Jhr) return &JhrAppends;
  if (&f == &Jdx) return &JdxAppends;
  return nullptr;
}

int64_t TJamBase::FileSize(TSharedFile& f) {
  int64_t size = 0;
  if (!f.IsOpen()) return 0;
  int rc = f.Handle->Size(&size);
  if (rc != kIoOk) {
    LastError = rc;
    return 0;
  }
  const TAppendBuffer* a = AppendsOf(f);
  if (a && !a->Empty()) size = std::max(size, a->End());
  return size;
}

int TJamBase::ReadAt(TSharedFile& f, int64_t offset, void* buf, size_t n, size_t* got) {
  int rc = DiskReadAt(f, offset, buf, n, got);
  const TAppendBuffer* a = AppendsOf(f);
  if (rc != kIoOk || !a || a->Empty()) return rc;
  // The waiting bytes over what the disk gave, as long as the two meet.
  const int64_t end = offset + static_cast<int64_t>(n);
  const int64_t from = std::max(offset, a->Start), to = std::min(end, a->End());
  if (from >= to || offset + static_cast<int64_t>(*got) < a->Start) return rc;
  std::memcpy(static_cast<uint8_t*>(buf) + (from - offset), a->Bytes.data() + (from - a->Start),
              static_cast<size_t>(to - from));
  *got = std::max(*got, static_cast<size_t>(to - offset));
  return rc;
}

int TJamBase::WriteAt(TSharedFile& f, int64_t offset, const void* buf, size_t n) {
  TAppendBuffer* a = AppendsOf(f);
  const int64_t end = offset + static_cast<int64_t>(n);
  if (a && !a->Empty() && end > a->Start) {
    if (offset >= a->Start && end <= a->End()) {
      std::memcpy(a->Bytes.data() + (offset - a->Start), buf, n);
      if (&f == &Jhr) HeaderWindowWrite(offset, buf, n);
      return kIoOk;
    }
    // Across the waiting bytes: they go first.
    if (!FlushAppends()) return LastError;
  }
  return DiskWriteAt(f, offset, buf, n);
}

int TJamBase::Append(TSharedFile& f, int64_t offset, const void* buf, size_t n) {
  TAppendBuffer* a = AppendsOf(f);
  if (!DeferringAppends || !a) return WriteAt(f, offset, buf, n);
  if (!a->Empty() && offset != a->End()) {
    // Not where the waiting bytes end: an index entry must not go out
    // before the rest, a text or header share may.
    int rc = &f == &Jdx ? (FlushAppends() ? kIoOk : LastError) : WriteOut(f, *a);
    if (rc != kIoOk) return rc;
  }
  if (a->Empty()) a->Start = offset;
  const uint8_t* p = static_cast<const uint8_t*>(buf);
  a->Bytes.insert(a->Bytes.end(), p, p + n);
  if (&f == &Jhr) HeaderWindowWrite(offset, buf, n);
  if (&f != &Jdx && a->Bytes.size() >= kMaxWaitingShare) return WriteOut(f, *a);
  return kIoOk;
}

int TJamBase::WriteOut(TSharedFile& f, TAppendBuffer& a) {
  if (a.Empty()) return kIoOk;
  int rc = DiskWriteAt(f, a.Start, a.Bytes.data(), a.Bytes.size());
  a.Bytes.clear();
  // What the window took of the waiting headers may not be on the disk.
  if (rc != kIoOk && &f == &Jhr) HdrWindowStart = -1;
  // A share that did not go out takes the deferred saves with it: none of
  // their index entries may follow.
  if (rc != kIoOk && ShareError == kIoOk && DeferredSaves > 0) ShareError = rc;
  return rc;
}

uint32_t TJamBase::LandedEntries() {
  std::vector<uint8_t> disk(JdxAppends.Bytes.size());
  size_t got = 0;
  if (DiskReadAt(Jdx, JdxAppends.Start, disk.data(), disk.size(), &got) != kIoOk) return 0;
  uint32_t landed = 0;
  while ((landed + 1) * sizeof(TJamIndexRec) <= got &&
         std::memcmp(disk.data() + landed * sizeof(TJamIndexRec),
                     JdxAppends.Bytes.data() + landed * sizeof(TJamIndexRec), sizeof(TJamIndexRec)) == 0)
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
  HdrWindowStart = -1;
}

bool TJamBase::FlushAppends() {
  FirstUnlanded = FirstDeferredNumber + DeferredSaves;
  int rc = ShareError;
  ShareError = kIoOk;
  if (rc == kIoOk) rc = WriteOut(Jdt, JdtAppends);
  if (rc == kIoOk) rc = WriteOut(Jhr, JhrAppends);
  uint32_t landed = DeferredSaves;
  if (rc == kIoOk && !JdxAppends.Empty()) {
    rc = DiskWriteAt(Jdx, JdxAppends.Start, JdxAppends.Bytes.data(), JdxAppends.Bytes.size());
    if (rc != kIoOk) landed = LandedEntries();
  } else if (rc != kIoOk) {
    landed = 0;
  }
  if (rc == kIoOk) {
    JdtAppends.Bytes.clear();
    JhrAppends.Bytes.clear();
    JdxAppends.Bytes.clear();
    ShareError = kIoOk;
    DeferredSaves = 0;
    return true;
  }
  ForgetDeferred(landed);
  LastError = rc;
  return false;
}

void TJamBase::DiscardAppends() {
  if (DeferredSaves == 0 && DeferredBytes() == 0) return;
  ForgetDeferred(0);
}

void TJamBase::ForgetDeferred(uint32_t landed) {
  JdtAppends.Bytes.clear();
  JhrAppends.Bytes.clear();
  JdxAppends.Bytes.clear();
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

void TJamBase::SetDeferAppends(bool on) {
  if (!on && DeferredBytes() > 0) FlushAppends();
  DeferringAppends = on;
}

}  // namespace kelvo
