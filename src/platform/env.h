// Env is the one door to the operating system: files and their locks,
// directories, time stamps, clocks, the environment, the terminal and the
// command interpreter. Nothing outside src/platform/ includes an OS header.
//
// Every call reports failure as a Pascal-style I/O code (see io_codes.h), the
// codes the exit status and the log speak. The default Env is the POSIX one;
// tests install an EnvWrapper subclass with SetEnv() to inject faults (a
// failed rename, a short write, a kill after N writes) or to fix the clock.
#ifndef KELVO_PLATFORM_ENV_H_
#define KELVO_PLATFORM_ENV_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/disk_names.h"
#include "platform/io_codes.h"

namespace kelvo {

enum class Access : uint8_t { kRead, kWrite, kReadWrite };

// How the file is locked against other programs while it is open. Share
// bytes of the BBS map to these: "no sharing" is exclusive, all others shared.
enum class Lock : uint8_t { kNone, kShared, kExclusive };

struct OpenOptions {
  Access access = Access::kRead;
  bool create = false;            // create the file when it is missing
  bool truncate = false;          // empty an existing file
  bool exclusive_create = false;  // fail with kAccessDenied when it exists
  bool no_follow = false;         // refuse a symbolic link as the last part
  // Every write goes to the end of the file as it is then, in one step, so
  // that several programs can add to one file (a shared log) without
  // writing over each other; Tell() is then where the last write ended.
  bool append = false;
  Lock lock = Lock::kNone;        // taken without blocking; refused = kIoLocked
};

// An open file. Offsets are bytes from the start of the file.
class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  virtual ~File() = default;

  // Reads up to n bytes; *got is what was read (0 at the end of the file).
  virtual int Read(void* buf, size_t n, size_t* got) = 0;
  // Writes n bytes; *wrote is what was written (n unless an error occurred).
  [[nodiscard]] virtual int Write(const void* buf, size_t n, size_t* wrote) = 0;
  virtual int Seek(int64_t offset) = 0;
  virtual int64_t Tell() const = 0;
  virtual int Size(int64_t* size) = 0;
  [[nodiscard]] virtual int Truncate(int64_t size) = 0;
  [[nodiscard]] virtual int Sync() = 0;
  // POSIX record lock (write lock) on a byte range, without blocking; a
  // range held by another process gives kIoLocked. Record locks belong
  // to the process and are dropped when any descriptor of the file closes.
  virtual int LockRange(int64_t offset, int64_t length) = 0;
  virtual int UnlockRange(int64_t offset, int64_t length) = 0;
  // Closes the descriptor; reports a write error the kernel kept for it.
  virtual int Close() = 0;
  virtual const std::string& Name() const = 0;
};

struct FileInfo {
  bool exists = false;
  bool is_dir = false;
  bool is_regular = false;
  bool is_symlink = false;  // only when asked not to follow links
  int64_t size = 0;
  int64_t mtime = 0;  // seconds since 1970, as the OS keeps it (UTC)
  int32_t mtime_nsec = 0;  // and the nanoseconds within that second
  // Together they tell whether two names are the same file.
  uint64_t device = 0;
  uint64_t inode = 0;
};

struct DirEntry {
  std::string name;  // without the directory
  bool is_dir = false;
  bool is_regular = false;
  bool hidden = false;  // a name that begins with "."
  int64_t size = 0;
  int64_t mtime = 0;
};

// A broken-down clock reading of the local (or UTC) clock.
struct CivilTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int weekday = 4;  // 0 = Sunday
};

struct CommandResult {
  int exit_code = -1;   // the command's exit status; -1 when it could not run
  std::string output;   // what it wrote to standard output and error
};

class Env {
 public:
  Env() = default;
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;
  virtual ~Env() = default;

  // The POSIX implementation; lives for the whole program.
  static Env* Default();

  // --- files and directories
  virtual int OpenFile(const std::string& name, const OpenOptions& options,
                       std::unique_ptr<File>* file) = 0;
  [[nodiscard]] virtual int DeleteFile(const std::string& name) = 0;
  // Plain rename; replaces an existing target. kNotSameDevice across file
  // systems.
  [[nodiscard]] virtual int RenameFile(const std::string& from, const std::string& to) = 0;
  // Gives the file from a second name, to, on the same file system; fails
  // with kAccessDenied when to exists, and with kNotSameDevice where the
  // file system has no second names. A file written under a name of its
  // own so appears whole, and only where no other is.
  [[nodiscard]] virtual int LinkFile(const std::string& from, const std::string& to) = 0;
  [[nodiscard]] virtual int CreateDir(const std::string& name) = 0;
  [[nodiscard]] virtual int RemoveDir(const std::string& name) = 0;
  // follow = false looks at a symbolic link itself (lstat).
  virtual int GetFileInfo(const std::string& name, FileInfo* info,
                          bool follow = true) = 0;
  // Every entry but "." and "..", in no particular order.
  virtual int ListDir(const std::string& dir, std::vector<DirEntry>* entries) = 0;
  // The same names alone, without looking at each entry (much cheaper for
  // a large directory).
  virtual int ListNames(const std::string& dir, std::vector<std::string>* names) = 0;
  // The spelling on disk of a name that may differ from it in case, by the
  // rule of disk_names.h, for every part of the path: one look at the name
  // when it exists as it is spelt, a read of its directory only when not.
  // A name that several entries match is noted (reported once), and from
  // then on OpenFile, RenameFile, LinkFile and CreateDir refuse to create it
  // (kAccessDenied).
  virtual FoundName FindName(const std::string& path) = 0;
  [[nodiscard]] virtual int SetFileTime(const std::string& name, int64_t mtime) = 0;
  virtual std::string GetCurrentDir() = 0;
  virtual int SetCurrentDir(const std::string& dir) = 0;

  // --- environment and clocks
  virtual std::string GetEnvVar(const std::string& name) = 0;
  // Monotonic milliseconds, for elapsed times.
  virtual uint64_t TickMillis() = 0;
  virtual void SleepMillis(int ms) = 0;
  // Seconds since 1970 (UTC) now.
  virtual int64_t UnixNow() = 0;
  virtual CivilTime LocalTime(int64_t unix_seconds) = 0;
  virtual CivilTime UtcTime(int64_t unix_seconds) = 0;
  // The UTC seconds of a local wall-clock reading (the inverse of LocalTime).
  virtual int64_t FromLocalTime(const CivilTime& local) = 0;

  // --- other programs
  // Runs command through "/bin/sh -c" in work_dir (empty: the current
  // directory), standard input closed, standard output and error captured.
  virtual CommandResult RunCommand(const std::string& command,
                                   const std::string& work_dir) = 0;
  virtual int ProcessId() = 0;
  // Whether a process of that number runs on this machine; one that cannot
  // be asked about counts as running.
  virtual bool ProcessExists(int pid) = 0;

  // --- terminal
  virtual bool StdoutIsTerminal() = 0;
  virtual void WriteStdout(const std::string& bytes) = 0;
  // Columns and rows of the terminal; false when it is not one.
  virtual bool TerminalSize(int* columns, int* rows) = 0;
};

// The Env every part of the program uses; Env::Default() unless a test (or a
// test build) installs another. SetEnv(nullptr) goes back to the default.
Env* CurrentEnv();
void SetEnv(Env* env);

}  // namespace kelvo

#endif  // KELVO_PLATFORM_ENV_H_
