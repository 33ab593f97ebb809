// TFileBuffer is the buffered file of fixed-size records through which the
// program reads and writes the BBS's data files (and, with a record size of
// 1, byte streams such as logs and packets). It keeps one window of the file
// in memory and goes to the disk only when a request leaves the window.
#ifndef KELVO_COMMON_FILE_BUFFER_H_
#define KELVO_COMMON_FILE_BUFFER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/file_access.h"

namespace kelvo {

enum TBufferMode : uint8_t {
  bmOpen = 1,        // an existing file; fail if it cannot be opened
  bmOpenCreate = 2,  // an existing file, or a new one when none exists
  bmAppend = 3,      // as bmOpenCreate, positioned at the end
  bmCreate = 4,      // a new file, or an existing one emptied
};

class TFileBuffer {
 public:
  // A buf_size below 1 counts as 1.
  explicit TFileBuffer(int32_t buf_size);
  TFileBuffer(const TFileBuffer&) = delete;
  TFileBuffer& operator=(const TFileBuffer&) = delete;
  ~TFileBuffer();

  // Opens (closing first when open) with the retries of shared access. A
  // share byte of write-only access is taken as read and write: the buffer
  // reads its window even to write into it.
  bool Open(const std::string& name, int32_t rec_size, TBufferMode mode, uint8_t share);
  // Writes out pending data and closes; false when a write or the close
  // failed (the data may not be on disk).
  [[nodiscard]] bool Close();
  bool ReadRecord(void* dest);
  // Up to count bytes from the current position; fewer at the end of the
  // file, and at most the buffer size at once. A read error of the disk
  // ends the run (CheckIo): the callers take a short read for the end of
  // their list and would otherwise lose the rest of it.
  int32_t ReadBlock(void* dest, int32_t count);
  uint8_t ReadChar();  // 0 at the end of the file
  [[nodiscard]] bool WriteRecord(const void* src);
  // False when writing out the buffer on the way failed.
  [[nodiscard]] bool WriteBlock(const void* src, int32_t count);
  bool Seek(int64_t offset);
  bool SeekRecord(int64_t record);
  int64_t Position() const { return BufStart + BufPos; }
  int64_t RecordPos() const { return Position() / RecSize; }
  // True at the end of the file, and whenever the file is not open.
  bool Eof() const { return !IsOpened || (Position() >= BufEnd && EofReached); }
  // The file's size in bytes, the data still in the buffer included.
  int64_t Size();
  int64_t RecordCount() { return Size() / RecSize; }
  // Writes the buffer out; false on a write error, which is also remembered
  // (WriteError) until the file is closed.
  [[nodiscard]] bool Flush();
  // Cuts the file at the current position (after writing out the buffer).
  [[nodiscard]] bool Truncate();

  bool Opened() const { return IsOpened; }
  bool WriteError() const { return HadWriteError; }
  // The code of the first write (or close) that failed; 0 when none did.
  int WriteErrorCode() const { return ErrorCode; }
  int32_t RecordSize() const { return RecSize; }
  const std::string& FileName() const { return File.Name; }

 private:
  void Fill();
  bool WriteOut();
  void SeekFile(int64_t offset);

  int32_t RecSize = 1;
  int32_t BufSize;
  std::vector<uint8_t> BufData;
  int32_t BufLen = 0;
  int64_t BufStart = 0;
  int64_t BufEnd = 0;
  int32_t BufPos = 0;
  TSharedFile File;
  bool EofReached = false;
  // The size of the file on the disk when the window was last found to end
  // short of it; a write that carries the window this far reaches the end.
  int64_t DiskEnd = 0;
  bool Dirty = false;
  bool IsOpened = false;
  bool HadWriteError = false;
  int ErrorCode = 0;
};

// Creates buffer and opens it; on failure buffer is left empty.
bool OpenBuffered(std::unique_ptr<TFileBuffer>& buffer, const std::string& name,
                  int32_t buf_size, int32_t rec_size, TBufferMode mode, uint8_t share);

}  // namespace kelvo

#endif  // KELVO_COMMON_FILE_BUFFER_H_
