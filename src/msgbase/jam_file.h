// TJamFile is one file of a JAM base as TJamBase uses it: the descriptor,
// the bytes that wait in memory to be appended to its end, and the size the
// file is known to have at least. Reads see the waiting bytes as if they
// were in the file. When the waiting bytes go out, and in which order over
// the three files of a base, is the base's to decide (jam_appends.cpp); a
// file object only keeps them.
//
// A file can also keep a window of its bytes across reads (the base reads
// the headers of ".jhr" through one while it holds the lock); the file's own
// writes go into the window as they go to the file, so that it never shows
// what the file does not hold.
//
// The spill file of the composer and the last-read records are TJamFiles
// too; nothing ever waits to be appended to them.
#ifndef KELVO_MSGBASE_JAM_FILE_H_
#define KELVO_MSGBASE_JAM_FILE_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/file_access.h"

namespace kelvo {

class TJamFile {
 public:
  TJamFile() = default;
  explicit TJamFile(std::string name) : File(std::move(name)) {}

  // The file as the retrying opens and the JAM lock take it.
  TSharedFile& Shared() { return File; }
  const std::string& Name() const { return File.Name; }
  void SetName(std::string name) { File.Name = std::move(name); }
  bool IsOpen() const { return File.IsOpen(); }
  // Closes the descriptor; the close's code.
  int Close() { return File.Close(); }

  // The size on disk, or the end of the waiting bytes where that lies
  // further; 0 for a file that is not open.
  int Size(int64_t* size);
  // Reads see the waiting bytes where they meet what the disk gave.
  int ReadAt(int64_t offset, void* buf, size_t n, size_t* got);
  // The disk alone.
  int DiskReadAt(int64_t offset, void* buf, size_t n, size_t* got);
  [[nodiscard]] int DiskWriteAt(int64_t offset, const void* buf, size_t n);
  // n bytes at offset through the window: when the window does not hold
  // them, it is read anew from offset with ahead bytes more (as far as the
  // file goes; a read that gives fewer than n bytes leaves no window).
  int WindowReadAt(int64_t offset, void* buf, size_t n, size_t ahead, size_t* got);
  // Forgets the window (another writer may have changed the file).
  void DropWindow() { WinStart = -1; }
  // Cuts the file on disk back to size when it is longer; what a failed
  // cut leaves is the caller's failure already.
  void CutBack(int64_t size);

  // --- bytes waiting to be appended
  bool HasWaiting() const { return !Waiting.empty(); }
  size_t WaitingBytes() const { return Waiting.size(); }
  int64_t WaitingStart() const { return WaitStart; }
  int64_t WaitingEnd() const { return WaitStart + static_cast<int64_t>(Waiting.size()); }
  const uint8_t* WaitingData() const { return Waiting.data(); }
  // A write of n bytes at offset would change waiting bytes.
  bool ReachesWaiting(int64_t offset, size_t n) const {
    return HasWaiting() && offset + static_cast<int64_t>(n) > WaitStart;
  }
  // Writes the n bytes where they wait when all of them lie there; false
  // (nothing written) otherwise.
  bool WriteIntoWaiting(int64_t offset, const void* buf, size_t n);
  // Adds n bytes at offset: where the waiting bytes end, or anywhere when
  // none wait.
  void AddWaiting(int64_t offset, const void* buf, size_t n);
  // Writes the waiting bytes to their place on disk; they are dropped
  // either way.
  [[nodiscard]] int WriteOutWaiting();
  void DropWaiting() { Waiting.clear(); }

  // --- the size the file has at least: last looked at, or reached by the
  // owner's own writes, so that an offset below needs no look
  int64_t KnownSize() const { return Known; }
  void SetKnownSize(int64_t size) { Known = size; }

 private:
  TSharedFile File;
  int64_t WaitStart = 0;
  std::vector<uint8_t> Waiting;
  int64_t Known = 0;

  // Writes of the file's own go into the window too.
  void WindowWrite(int64_t offset, const void* buf, size_t n);
  std::vector<uint8_t> Win;
  int64_t WinStart = -1;  // -1: none
  size_t WinCount = 0;
};

}  // namespace kelvo

#endif  // KELVO_MSGBASE_JAM_FILE_H_
