// Shared file access: opening the BBS's data files in an access-and-sharing
// mode while other programs hold them, with a short retry while access is
// denied, and three whole-file operations built on it.
//
// The share byte keeps the BBS's numbering: bits 0-1 the access (0 read,
// 1 write, 2 read and write), bits 4-6 the sharing granted to others (0x10
// none, 0x20 read, 0x30 write, 0x40 read and write). "None" takes an
// exclusive lock on the file, every other sharing a shared one.
#ifndef KELVO_COMMON_FILE_ACCESS_H_
#define KELVO_COMMON_FILE_ACCESS_H_

#include <cstdint>
#include <memory>
#include <string>

#include "common/result.h"
#include "platform/env.h"

namespace kelvo {

constexpr uint8_t kShareFull = 66;       // read and write, others may read and write
constexpr uint8_t kShareExclusive = 18;  // read and write, no sharing
constexpr uint8_t kShareReadOnly = 64;   // read, others may read and write
constexpr int FileRetries = 20;
constexpr int FileRetryDelay = 100;  // milliseconds

// Code of the last attempt any operation of this family made (0 = success).
extern int LastFileError;
// An Env code as the family reports it: a lock conflict is access denied.
int ReportedCode(int code);

// An assigned file: a name, and the descriptor while it is open. Offsets of
// SeekShared count records of RecSize bytes.
class TSharedFile {
 public:
  TSharedFile() = default;
  explicit TSharedFile(std::string name) : Name(std::move(name)) {}
  TSharedFile(const TSharedFile&) = delete;
  TSharedFile& operator=(const TSharedFile&) = delete;
  ~TSharedFile();

  bool IsOpen() const { return Handle != nullptr; }
  // Closes the file; returns the close's code (a write error the kernel kept).
  int Close();

  std::string Name;
  int32_t RecSize = 1;
  std::unique_ptr<File> Handle;
};

// The options an open with this share byte takes (access and lock).
OpenOptions ShareOptions(uint8_t share);

// The retrying family. Each makes up to FileRetries attempts while another
// program's lock refuses it (kIoLocked), FileRetryDelay apart, and then
// gives up with access denied (5); any other code, a permission refused
// included, ends it at once. LastFileError holds the last attempt's code.
//
// Opens an existing file (closing f first if it is open).
bool ResetShared(TSharedFile& f, int32_t rec_size, uint8_t share);
// Creates the file, or empties an existing one once its lock is ours; it is
// always opened for reading and writing, locked as the share byte says.
[[nodiscard]] bool RewriteShared(TSharedFile& f, int32_t rec_size, uint8_t share);
// Opens the file, creating it when missing and never emptying it (another
// program may have made it in the meantime); opened for reading and
// writing, locked as the share byte says.
[[nodiscard]] bool OpenCreateShared(TSharedFile& f, int32_t rec_size, uint8_t share);
// Opens the file for adding to its end, creating it when missing and never
// emptying it: every write goes to the end of the file as it is then, so
// that several programs can add to one file (a shared log) without
// writing over each other's lines.
bool AppendShared(TSharedFile& f, uint8_t share);
bool SeekShared(TSharedFile& f, int64_t record);
// count and *read / *written are whole records of f.RecSize bytes; a short
// read (the end of the file) is a success with fewer records.
bool BlockReadShared(TSharedFile& f, void* buf, size_t count, size_t* read);
[[nodiscard]] bool BlockWriteShared(TSharedFile& f, const void* buf, size_t count, size_t* written);
// True only when one whole record was read; a short one gives code 100.
bool ReadRecordShared(TSharedFile& f, void* buf);

// One attempt of ResetShared, without retries; returns (and keeps in
// LastFileError) its code.
int ResetSharedOnce(TSharedFile& f, int32_t rec_size, uint8_t share);

// Removes record n (from 1) of an open file of records of rec_size bytes:
// the later records move one place up and the file is cut after the new
// last one. An n outside the file changes nothing. False when an I/O error
// stopped it (its code in LastFileError).
[[nodiscard]] bool DeleteRecordAt(TSharedFile& f, int64_t n, int32_t rec_size);
// Writes count bytes at offset of name, creating the file when it is
// missing; 0, or the code of the first step that failed.
[[nodiscard]] int WriteBlockAt(const std::string& name, const void* buf, uint16_t count, int64_t offset);
// Copies source (opened for reading) to target (created or emptied). True
// only when every byte was copied, the target closed without an error and,
// when asked, its time stamp set to the source's. A failed copy leaves no
// partial target behind; a source and target that are one file fail at once.
[[nodiscard]] bool CopyFile(const std::string& source, const std::string& target, bool keep_time);
// Replaces the file name with these bytes as a whole: they are written
// beside it (name + ".tmp") and renamed over it, so that no moment leaves
// a part of them. On failure the file is as it was.
TResult ReplaceFileBytes(const std::string& name, const void* data, size_t size);
// The first bytes of a small file (a note or marker of our own), at most
// limit of them; false when it cannot be opened.
bool ReadFileHead(const std::string& name, size_t limit, std::string* text);

}  // namespace kelvo

#endif  // KELVO_COMMON_FILE_ACCESS_H_
