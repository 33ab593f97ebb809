// TJamFile: the reads and writes of one file of a JAM base, with the bytes
// that wait to be appended to it.
#include "msgbase/jam_file.h"

#include <algorithm>
#include <cstring>

namespace kelvo {

// Keeps three views of one file in step: the bytes on disk, a tail waiting in memory to be
// appended, and a window of bytes read ahead. ReadAt lays the tail over what DiskReadAt gave, and
// WindowReadAt fills its window through ReadAt, so both show bytes not yet written out.
// DiskWriteAt, WriteIntoWaiting and AddWaiting pass their bytes on to WindowWrite. AddWaiting
// starts or extends the tail; WriteOutWaiting sends it to disk and empties it.
int TJamFile::Size(int64_t* size) {
  *size = 0;
  if (!File.IsOpen()) return kIoOk;
  int rc = File.Handle->Size(size);
  if (rc != kIoOk) {
    *size = 0;
    return rc;
  }
  if (HasWaiting()) *size = std::max(*size, WaitingEnd());
  return kIoOk;
}

int TJamFile::DiskReadAt(int64_t offset, void* buf, size_t n, size_t* got) {
  *got = 0;
  if (!File.IsOpen()) return kIoNotOpen;
  int rc = File.Handle->Seek(offset);
  if (rc == kIoOk) rc = File.Handle->Read(buf, n, got);
  return rc;
}

int TJamFile::DiskWriteAt(int64_t offset, const void* buf, size_t n) {
  if (!File.IsOpen()) return kIoNotOpen;
  int rc = File.Handle->Seek(offset);
  size_t wrote = 0;
  if (rc == kIoOk) rc = File.Handle->Write(buf, n, &wrote);
  // A short write that reports no error still counts as a failure.
  if (rc == kIoOk && wrote != n) rc = kIoDiskWrite;
  if (rc == kIoOk) WindowWrite(offset, buf, n);
  else DropWindow();  // what the file holds there is not known
  return rc;
}

int TJamFile::ReadAt(int64_t offset, void* buf, size_t n, size_t* got) {
  int rc = DiskReadAt(offset, buf, n, got);
  if (rc != kIoOk || !HasWaiting()) return rc;
  // The waiting bytes over what the disk gave, as long as the two meet.
  const int64_t end = offset + static_cast<int64_t>(n);
  const int64_t from = std::max(offset, WaitStart), to = std::min(end, WaitingEnd());
  // With a gap between the disk bytes and the tail, part of buf would be unset, so only the disk
  // bytes count then. With 100 bytes on disk and 20 waiting at 100, a read of 20 at 90 takes 10
  // from each.
  if (from >= to || offset + static_cast<int64_t>(*got) < WaitStart) return rc;
  std::memcpy(static_cast<uint8_t*>(buf) + (from - offset), Waiting.data() + (from - WaitStart),
              static_cast<size_t>(to - from));
  *got = std::max(*got, static_cast<size_t>(to - offset));
  return rc;
}

int TJamFile::WindowReadAt(int64_t offset, void* buf, size_t n, size_t ahead, size_t* got) {
  if (WinStart < 0 || offset < WinStart ||
      offset + static_cast<int64_t>(n) > WinStart + static_cast<int64_t>(WinCount)) {
    // Win is about to be overwritten, so the old window ends here, even if the read then fails.
    WinStart = -1;
    Win.resize(ahead + n);
    size_t w = 0;
    int rc = ReadAt(offset, Win.data(), Win.size(), &w);
    if (rc != kIoOk) {
      *got = 0;
      return rc;
    }
    if (w < n) {
      // The end of the file: what a read of its own gives, and no window.
      std::memcpy(buf, Win.data(), w);
      *got = w;
      return kIoOk;
    }
    WinStart = offset;
    WinCount = w;
  }
  std::memcpy(buf, Win.data() + (offset - WinStart), n);
  *got = n;
  return kIoOk;
}

void TJamFile::WindowWrite(int64_t offset, const void* buf, size_t n) {
  if (WinStart < 0) return;
  const int64_t end = offset + static_cast<int64_t>(n);
  const int64_t wend = WinStart + static_cast<int64_t>(WinCount);
  // Only the overlap is copied: a write past the window's end does not make it longer.
  const int64_t from = std::max(offset, WinStart), to = std::min(end, wend);
  if (from >= to) return;
  std::memcpy(Win.data() + (from - WinStart), static_cast<const uint8_t*>(buf) + (from - offset),
              static_cast<size_t>(to - from));
}

void TJamFile::CutBack(int64_t size) {
  int64_t now = 0;
  if (File.IsOpen() && File.Handle->Size(&now) == kIoOk && now > size) {
    (void)File.Handle->Truncate(size);
  }
}

bool TJamFile::WriteIntoWaiting(int64_t offset, const void* buf, size_t n) {
  if (!HasWaiting() || offset < WaitStart || offset + static_cast<int64_t>(n) > WaitingEnd()) {
    return false;
  }
  std::memcpy(Waiting.data() + (offset - WaitStart), buf, n);
  WindowWrite(offset, buf, n);
  return true;
}

void TJamFile::AddWaiting(int64_t offset, const void* buf, size_t n) {
  // Only the first bytes set the start. Later ones go to the end whatever offset says, so the
  // caller has to pass WaitingEnd() then.
  if (Waiting.empty()) WaitStart = offset;
  const uint8_t* p = static_cast<const uint8_t*>(buf);
  Waiting.insert(Waiting.end(), p, p + n);
  WindowWrite(offset, buf, n);
}

int TJamFile::WriteOutWaiting() {
  if (Waiting.empty()) return kIoOk;
  int rc = DiskWriteAt(WaitStart, Waiting.data(), Waiting.size());
  Waiting.clear();
  return rc;
}

}  // namespace kelvo
