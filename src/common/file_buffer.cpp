#include "common/file_buffer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "common/halt.h"

namespace kelvo {

TFileBuffer::TFileBuffer(int32_t buf_size) : BufSize(buf_size < 1 ? 1 : buf_size) {}

// An owner that writes closes the buffer itself and looks at the result; a
// write that fails here still counts for the run (write_failures.h).
TFileBuffer::~TFileBuffer() { (void)Close(); }

bool TFileBuffer::Open(const std::string& name, int32_t rec_size, TBufferMode mode,
                       uint8_t share) {
  if (IsOpened) (void)Close();  // as the destructor
  RecSize = rec_size < 1 ? 1 : rec_size;
  HadWriteError = false;
  ErrorCode = 0;
  File.Name = name;
  if ((share & 0x03) == 1) share = static_cast<uint8_t>((share & ~0x03) | 0x02);

  bool ok = false;
  switch (mode) {
    case bmOpen:
      ok = ResetShared(File, 1, share);
      break;
    case bmOpenCreate:
    case bmAppend:
      ok = ResetShared(File, 1, share);
      if (!ok) {
        // A file that is there but held by another program is not replaced;
        // one that another program makes from now on is opened, not emptied.
        FileInfo info;
        if (CurrentEnv()->GetFileInfo(name, &info) == kIoOk) return false;
        ok = OpenCreateShared(File, 1, share);
      }
      break;
    case bmCreate:
      ok = RewriteShared(File, 1, share);
      break;
  }
  if (!ok) return false;
  if (mode == bmAppend) {
    int64_t size = 0;
    if (File.Handle->Size(&size) != kIoOk || !SeekShared(File, size)) {
      File.Close();
      return false;
    }
  }
  BufData.assign(static_cast<size_t>(BufSize), 0);
  DiskEnd = 0;  // nothing known of this file's size yet
  Fill();
  Dirty = false;
  IsOpened = true;
  return true;
}

bool TFileBuffer::Close() {
  if (!IsOpened) return true;
  bool ok = Flush();
  int rc = File.Close();
  if (rc != kIoOk && ErrorCode == 0) ErrorCode = rc;
  BufData.clear();
  BufData.shrink_to_fit();
  IsOpened = false;
  Dirty = false;
  BufLen = BufPos = 0;
  BufStart = BufEnd = 0;
  return ok && rc == kIoOk && !HadWriteError;
}

void TFileBuffer::SeekFile(int64_t offset) { CheckIo(File.Handle->Seek(offset)); }

void TFileBuffer::Fill() {
  BufStart = File.Handle->Tell();
  size_t got = 0;
  CheckIo(File.Handle->Read(BufData.data(), static_cast<size_t>(BufSize), &got));
  BufLen = static_cast<int32_t>(got);
  BufEnd = BufStart + BufLen;
  BufPos = 0;
  EofReached = BufLen < BufSize;
  // The size seen last tells when the window ends short of the file (it
  // only grows meanwhile, or a short read shows it did not); only a window
  // that reaches it needs a look at the file.
  if (!EofReached && BufEnd >= DiskEnd) CheckIo(File.Handle->Size(&DiskEnd));
  if (!EofReached) EofReached = BufEnd >= DiskEnd;
}

bool TFileBuffer::WriteOut() {
  Dirty = false;
  if (BufLen == 0) return true;
  int rc = File.Handle->Seek(BufStart);
  size_t wrote = 0;
  if (rc == kIoOk) rc = File.Handle->Write(BufData.data(), static_cast<size_t>(BufLen), &wrote);
  if (rc == kIoOk && wrote != static_cast<size_t>(BufLen)) rc = kIoDiskWrite;
  if (rc != kIoOk) {
    HadWriteError = true;
    if (ErrorCode == 0) ErrorCode = rc;
    return false;
  }
  return true;
}

bool TFileBuffer::Flush() {
  if (!IsOpened) return false;
  return Dirty ? WriteOut() : true;
}

int32_t TFileBuffer::ReadBlock(void* dest, int32_t count) {
  if (!IsOpened || count <= 0) return 0;
  if (static_cast<int64_t>(BufPos) + count > BufLen) {
    // A failure is kept (WriteError) and reported by Flush and Close.
    (void)Flush();
    if (EofReached) {
      count = std::max(0, BufLen - BufPos);
    } else {
      count = std::min(count, BufSize);
      SeekFile(Position());
      Fill();
      count = std::min(count, BufLen);
    }
  }
  if (count > 0) std::memcpy(dest, BufData.data() + BufPos, static_cast<size_t>(count));
  BufPos += count;
  return count;
}

bool TFileBuffer::ReadRecord(void* dest) { return ReadBlock(dest, RecSize) == RecSize; }

uint8_t TFileBuffer::ReadChar() {
  uint8_t c = 0;
  ReadBlock(&c, 1);
  return c;
}

bool TFileBuffer::WriteRecord(const void* src) { return WriteBlock(src, RecSize); }

bool TFileBuffer::WriteBlock(const void* src, int32_t count) {
  if (!IsOpened) return false;
  if (count <= 0) return true;
  const uint8_t* p = static_cast<const uint8_t*>(src);
  bool ok = true;
  // Callers write one record or line, smaller than the buffer; a larger
  // block goes through in buffer-sized pieces.
  while (count > BufSize) {
    ok = WriteBlock(p, BufSize) && ok;
    p += BufSize;
    count -= BufSize;
  }
  if (BufPos + count <= BufSize) {
    std::memcpy(BufData.data() + BufPos, p, static_cast<size_t>(count));
    BufPos += count;
  } else {
    // The block crosses the end of the buffer: fill it up, write it out and
    // start the next window with the rest.
    const int32_t n = BufSize - BufPos;
    std::memcpy(BufData.data() + BufPos, p, static_cast<size_t>(n));
    BufLen = BufSize;
    const int64_t next = BufStart + BufSize;
    // A window that held the file's end leaves the file ending where it
    // ended (the common case, appending): no need to look.
    const bool was_end = EofReached;
    ok = WriteOut() && ok;
    std::memcpy(BufData.data(), p + n, static_cast<size_t>(count - n));
    BufStart = next;
    BufPos = BufLen = count - n;
    BufEnd = BufStart + BufPos;
    if (was_end && ok) DiskEnd = std::max(DiskEnd, next);
    else CheckIo(File.Handle->Size(&DiskEnd));
    EofReached = false;
  }
  BufEnd = std::max(BufEnd, Position());
  BufLen = std::max(BufLen, BufPos);
  // A write that ends at (or beyond) the file's end on the disk has left
  // nothing of the disk behind the window.
  if (!EofReached && BufEnd >= DiskEnd) EofReached = true;
  Dirty = true;
  return ok;
}

bool TFileBuffer::Seek(int64_t offset) {
  if (!IsOpened) return false;
  if (offset >= BufStart && offset < BufEnd) {
    BufPos = static_cast<int32_t>(offset - BufStart);
    return true;
  }
  (void)Flush();  // a failure is kept and reported, as above
  int rc = File.Handle->Seek(offset);
  Fill();
  return rc == kIoOk;
}

bool TFileBuffer::SeekRecord(int64_t record) {
  if (record < 0 || record > std::numeric_limits<int64_t>::max() / RecSize) return Seek(-1);
  return Seek(record * RecSize);
}

int64_t TFileBuffer::Size() {
  if (!IsOpened) return 0;
  // The buffer reached the end of the file, so whatever it holds past the
  // disk's end is the rest of the file.
  if (Dirty && EofReached) return BufEnd;
  (void)Flush();  // a failure is kept and reported, as above
  int64_t size = 0;
  CheckIo(File.Handle->Size(&size));
  return size;
}

bool TFileBuffer::Truncate() {
  if (!IsOpened) return false;
  bool ok = Flush();
  const int64_t pos = Position();
  if (File.Handle->Truncate(pos) != kIoOk) return false;
  BufLen = BufPos;
  BufEnd = pos;
  DiskEnd = pos;
  EofReached = true;
  return ok;
}

bool OpenBuffered(std::unique_ptr<TFileBuffer>& buffer, const std::string& name,
                  int32_t buf_size, int32_t rec_size, TBufferMode mode, uint8_t share) {
  buffer = std::make_unique<TFileBuffer>(buf_size);
  if (buffer->Open(name, rec_size, mode, share)) return true;
  buffer.reset();
  return false;
}

}  // namespace kelvo
