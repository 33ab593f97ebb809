// The POSIX Env: the one way of the program to the kernel's files,
// directories, clocks and programs. Each call first acts on a stop signal
// that has come (stop_signals.h).
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "platform/env.h"
#include "platform/permission_refusals.h"
#include "platform/stop_signals.h"
#include "platform/write_failures.h"

extern char** environ;

namespace kelvo {
namespace {

int CodeOfErrno(int err, int fallback);

// errno to the codes the rest of the program speaks. Every disk write
// error that leaves here is counted for the run (write_failures.h).
int CodeOf(int err, int fallback) {
  int code = CodeOfErrno(err, fallback);
  if (code == kIoDiskWrite) CountWriteFailure();
  return code;
}

// A disk write error that no errno carries (a write of nothing).
int DiskWriteError() {
  CountWriteFailure();
  return kIoDiskWrite;
}

int CodeOfErrno(int err, int fallback) {
  switch (err) {
    case 0: return kIoOk;
    case ENOENT: return kIoFileNotFound;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kIoDiskWrite;
    case EIO: return fallback == kIoDiskRead ? kIoDiskRead : kIoDiskWrite;
    case ENOTDIR: return kIoPathNotFound;
    case ENAMETOOLONG: return kIoPathNotFound;
    case ELOOP: return kIoAccessDenied;
    case EMFILE:
    case ENFILE: return kIoTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EEXIST:
    case EISDIR:
    case ETXTBSY:
    case EWOULDBLOCK: return kIoAccessDenied;
    case EBADF: return kIoInvalidHandle;
    case EXDEV: return kIoNotSameDevice;
    case ENOTEMPTY: return kIoAccessDenied;
    default: return fallback;
  }
}

int64_t MtimeOf(const struct stat& st) { return static_cast<int64_t>(st.st_mtim.tv_sec); }

bool IsDirectory(const std::string& name) {
  struct stat st;
  return ::stat(name.empty() ? "." : name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Something (a dangling symbolic link included) has the name.
bool NameTaken(const std::string& name) {
  struct stat st;
  return ::lstat(name.c_str(), &st) == 0;
}

// A name that an ambiguous lookup refused, and that nothing has made since.
bool Refused(const std::string& name) { return CreationRefused(name) && !NameTaken(name); }

// A name the kernel would read differently from the string: it stops at the
// first NUL byte, so "a\0/../b" must not quietly become "a".
bool BadName(const std::string& name) {
  return name.empty() || name.find('\0') != std::string::npos;
}

// The kernel says ENOENT both for a missing file and for a missing
// directory on the way to it; the program tells the two apart (2 and 3).
int MissingCode(const std::string& name) {
  std::string path = name;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return kIoFileNotFound;
  std::string parent = slash == 0 ? std::string("/") : path.substr(0, slash);
  struct stat st;
  if (::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kIoFileNotFound;
  return kIoPathNotFound;
}

// CodeOf for a call on name: ENOENT becomes 2 or 3 as the path says, and a
// permission refused is noted with the name.
int NameCodeOf(int err, const std::string& name, int fallback) {
  if (err == ENOENT) return MissingCode(name);
  if (err == EACCES || err == EPERM) NotePermissionRefused(name);
  return CodeOf(err, fallback);
}

class PosixFile final : public File {
 public:
  PosixFile(int fd, std::string name, bool append)
      : fd_(fd), positional_(!append), append_(append), name_(std::move(name)) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  int Read(void* buf, size_t n, size_t* got) override {
    StopPoint();
    *got = 0;
    char* p = static_cast<char*>(buf);
    while (*got < n) {
      ssize_t r = positional_ ? ::pread(fd_, p + *got, n - *got, static_cast<off_t>(pos_))
                              : ::read(fd_, p + *got, n - *got);
      if (r < 0 && errno == ESPIPE && positional_) {
        positional_ = false;
        continue;
      }
      if (r < 0) {
        if (errno == EINTR) continue;
        return CodeOf(errno, kIoDiskRead);
      }
      if (r == 0) break;
      *got += static_cast<size_t>(r);
      pos_ += r;
    }
    return kIoOk;
  }

  int Write(const void* buf, size_t n, size_t* wrote) override {
    StopPoint();
    *wrote = 0;
    const char* p = static_cast<const char*>(buf);
    while (*wrote < n) {
      ssize_t w = positional_ ? ::pwrite(fd_, p + *wrote, n - *wrote, static_cast<off_t>(pos_))
                              : ::write(fd_, p + *wrote, n - *wrote);
      if (w < 0 && errno == ESPIPE && positional_) {
        positional_ = false;
        continue;
      }
      if (w < 0) {
        if (errno == EINTR) continue;
        return CodeOf(errno, kIoDiskWrite);
      }
      if (w == 0) return DiskWriteError();
      *wrote += static_cast<size_t>(w);
      pos_ += w;
    }
    if (append_) {
      off_t end = ::lseek(fd_, 0, SEEK_CUR);
      if (end >= 0) pos_ = end;
    }
    return kIoOk;
  }

  // Reads and writes go to pos_ with pread and pwrite, so a seek costs no
  // call of its own (a base or packet seeks before nearly every access).
  // Only what cannot be read at an offset (a pipe) moves the kernel's
  // position instead.
  int Seek(int64_t offset) override {
    if (offset < 0) return kIoDiskRead;
    if (fd_ < 0) return kIoInvalidHandle;
    if (!positional_ && ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
      return CodeOf(errno, kIoDiskRead);
    }
    pos_ = offset;
    return kIoOk;
  }

  int64_t Tell() const override { return pos_; }

  int Size(int64_t* size) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return CodeOf(errno, kIoDiskRead);
    *size = static_cast<int64_t>(st.st_size);
    return kIoOk;
  }

  int Truncate(int64_t size) override {
    StopPoint();
    if (size < 0) return DiskWriteError();
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
      return CodeOf(errno, kIoDiskWrite);
    }
    return kIoOk;
  }

  int Sync() override {
    StopPoint();
    if (::fdatasync(fd_) != 0) return CodeOf(errno, kIoDiskWrite);
    return kIoOk;
  }

  int LockRange(int64_t offset, int64_t length) override {
    return RecordLock(F_WRLCK, offset, length);
  }
  int UnlockRange(int64_t offset, int64_t length) override {
    return RecordLock(F_UNLCK, offset, length);
  }

  int Close() override {
    if (fd_ < 0) return kIoNotOpen;
    int rc = ::close(fd_);
    fd_ = -1;
    if (rc != 0 && errno != EINTR) return CodeOf(errno, kIoDiskWrite);
    return kIoOk;
  }

  const std::string& Name() const override { return name_; }

 private:
  int RecordLock(short type, int64_t offset, int64_t length) {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    while (::fcntl(fd_, F_SETLK, &fl) != 0) {
      if (errno == EINTR) continue;
      // A range another process holds; F_SETLK says so with either code.
      if (errno == EACCES || errno == EAGAIN) return kIoLocked;
      return CodeOf(errno, kIoAccessDenied);
    }
    return kIoOk;
  }

  int fd_;
  int64_t pos_ = 0;
  bool positional_ = true;
  bool append_ = false;
  std::string name_;
};

CivilTime FromTm(const struct tm& tm) {
  CivilTime c;
  c.year = tm.tm_year + 1900;
  c.month = tm.tm_mon + 1;
  c.day = tm.tm_mday;
  c.hour = tm.tm_hour;
  c.minute = tm.tm_min;
  c.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;
  c.weekday = tm.tm_wday;
  return c;
}

class PosixEnv final : public Env {
 public:
  int OpenFile(const std::string& name, const OpenOptions& o,
               std::unique_ptr<File>* file) override {
    StopPoint();
    file->reset();
    if (BadName(name)) return kIoFileNotFound;
    int flags = O_CLOEXEC;
    switch (o.access) {
      case Access::kRead: flags |= O_RDONLY; break;
      case Access::kWrite: flags |= O_WRONLY; break;
      case Access::kReadWrite: flags |= O_RDWR; break;
    }
    if (o.create) flags |= O_CREAT;
    if (o.exclusive_create) flags |= O_CREAT | O_EXCL;
    if (o.no_follow) flags |= O_NOFOLLOW;
    if (o.append) flags |= O_APPEND;
    if ((flags & O_CREAT) && Refused(name)) return kIoAccessDenied;
    // Truncation waits until the lock is ours: emptying a file that another
    // program holds exclusively would destroy its data.
    int fd;
    // A file that this open makes has nothing to empty: truncating it anyway
    // would have the file system write it out when it is closed (as it does
    // for a file emptied to be written anew).
    bool made = false;
    if (o.truncate && (flags & O_CREAT) && !(flags & O_EXCL)) {
      do {
        fd = ::open(name.c_str(), flags | O_EXCL, 0666);
      } while (fd < 0 && errno == EINTR);
      made = fd >= 0;
    }
    if (!made) {
      do {
        fd = ::open(name.c_str(), flags, 0666);
      } while (fd < 0 && errno == EINTR);
    }
    if (fd < 0) return NameCodeOf(errno, name, kIoFileNotFound);
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      return kIoAccessDenied;
    }
    if (o.lock != Lock::kNone) {
      int op = (o.lock == Lock::kExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
      int rc;
      do {
        rc = ::flock(fd, op);
      } while (rc != 0 && errno == EINTR);
      if (rc != 0) {
        int err = errno;
        ::close(fd);
        return err == EWOULDBLOCK ? kIoLocked : CodeOf(err, kIoAccessDenied);
      }
    }
    if (o.truncate && !made && ::ftruncate(fd, 0) != 0) {
      int err = errno;
      ::close(fd);
      return CodeOf(err, kIoDiskWrite);
    }
    *file = std::make_unique<PosixFile>(fd, name, o.append);
    return kIoOk;
  }

  int DeleteFile(const std::string& name) override {
    StopPoint();
    if (BadName(name)) return kIoFileNotFound;
    FileInfo info;
    if (GetFileInfo(name, &info, false) == kIoOk && info.is_dir) return kIoAccessDenied;
    if (::unlink(name.c_str()) != 0) return NameCodeOf(errno, name, kIoAccessDenied);
    return kIoOk;
  }

  int RenameFile(const std::string& from, const std::string& to) override {
    StopPoint();
    if (BadName(from)) return kIoFileNotFound;
    if (BadName(to)) return kIoPathNotFound;
    if (Refused(to)) return kIoAccessDenied;
    if (::rename(from.c_str(), to.c_str()) != 0) {
      int err = errno;
      if (err == EACCES || err == EPERM) NotePermissionRefused(to);
      if (err != ENOENT) return CodeOf(err, kIoAccessDenied);
      // Either the source is missing or the target's directory is.
      struct stat st;
      if (::lstat(from.c_str(), &st) != 0) return MissingCode(from);
      return kIoPathNotFound;
    }
    return kIoOk;
  }

  int LinkFile(const std::string& from, const std::string& to) override {
    StopPoint();
    if (BadName(from)) return kIoFileNotFound;
    if (BadName(to)) return kIoPathNotFound;
    if (Refused(to)) return kIoAccessDenied;
    if (::link(from.c_str(), to.c_str()) != 0) {
      int err = errno;
      if (err == EEXIST) return kIoAccessDenied;
      // A file system without second names.
      if (err == EPERM || err == EOPNOTSUPP || err == ENOSYS) return kIoNotSameDevice;
      if (err != ENOENT) return CodeOf(err, kIoAccessDenied);
      struct stat st;
      if (::lstat(from.c_str(), &st) != 0) return MissingCode(from);
      return kIoPathNotFound;
    }
    return kIoOk;
  }

  int CreateDir(const std::string& name) override {
    StopPoint();
    if (BadName(name)) return kIoPathNotFound;
    if (Refused(name)) return kIoAccessDenied;
    if (::mkdir(name.c_str(), 0777) != 0) {
      int err = errno;
      if (err == EACCES || err == EPERM) NotePermissionRefused(name);
      return err == ENOENT ? kIoPathNotFound : CodeOf(err, kIoAccessDenied);
    }
    return kIoOk;
  }

  int RemoveDir(const std::string& name) override {
    StopPoint();
    if (BadName(name)) return kIoPathNotFound;
    if (::rmdir(name.c_str()) != 0) {
      int err = errno;
      return err == ENOENT ? kIoPathNotFound : CodeOf(err, kIoAccessDenied);
    }
    return kIoOk;
  }

  int GetFileInfo(const std::string& name, FileInfo* info, bool follow) override {
    *info = FileInfo();
    if (BadName(name)) return kIoFileNotFound;
    struct stat st;
    int rc = follow ? ::stat(name.c_str(), &st) : ::lstat(name.c_str(), &st);
    if (rc != 0) return NameCodeOf(errno, name, kIoFileNotFound);
    info->exists = true;
    info->is_dir = S_ISDIR(st.st_mode);
    info->is_regular = S_ISREG(st.st_mode);
    info->is_symlink = S_ISLNK(st.st_mode);
    info->size = static_cast<int64_t>(st.st_size);
    info->mtime = MtimeOf(st);
    info->mtime_nsec = static_cast<int32_t>(st.st_mtim.tv_nsec);
    info->device = static_cast<uint64_t>(st.st_dev);
    info->inode = static_cast<uint64_t>(st.st_ino);
    return kIoOk;
  }

  int ListDir(const std::string& dir, std::vector<DirEntry>* entries) override {
    StopPoint();
    entries->clear();
    if (dir.find('\0') != std::string::npos) return kIoPathNotFound;
    std::string path = dir.empty() ? std::string(".") : dir;
    DIR* d = ::opendir(path.c_str());
    if (d == nullptr) {
      int err = errno;
      return err == ENOENT ? kIoPathNotFound : CodeOf(err, kIoPathNotFound);
    }
    std::string prefix = path;
    if (prefix.back() != '/') prefix += '/';
    errno = 0;
    while (struct dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      DirEntry entry;
      entry.name = n;
      entry.hidden = n[0] == '.';
      struct stat st;
      if (::stat((prefix + n).c_str(), &st) == 0) {
        entry.is_dir = S_ISDIR(st.st_mode);
        entry.is_regular = S_ISREG(st.st_mode);
        entry.size = static_cast<int64_t>(st.st_size);
        entry.mtime = MtimeOf(st);
      }
      entries->push_back(std::move(entry));
    }
    ::closedir(d);
    return kIoOk;
  }

  int ListNames(const std::string& dir, std::vector<std::string>* names) override {
    StopPoint();
    names->clear();
    if (dir.find('\0') != std::string::npos) return kIoPathNotFound;
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) {
      int err = errno;
      return err == ENOENT ? kIoPathNotFound : CodeOf(err, kIoPathNotFound);
    }
    while (struct dirent* e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      names->emplace_back(e->d_name);
    }
    ::closedir(d);
    return kIoOk;
  }

  FoundName FindName(const std::string& path) override {
    FoundName found;
    found.Name = path;
    if (BadName(path)) return found;
    if (NameTaken(path)) {
      found.Match = NameMatch::kExact;
      return found;
    }
    // "dir/" + file + the trailing separators of a directory's name.
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') end--;
    const std::string tail = path.substr(end);
    const size_t slash = path.rfind('/', end - 1);
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string file = path.substr(dir.size(), end - dir.size());
    if (file.empty() || file == "." || file == "..") return found;

    std::string disk_dir = dir;
    if (!IsDirectory(dir)) {
      if (dir == "/") return found;
      FoundName parent = FindName(dir);
      if (!parent.Found() || !IsDirectory(parent.Name)) return found;
      disk_dir = parent.Name;
    }
    std::string on_disk;
    const DirIndex* index = IndexOf(disk_dir);
    NameMatch match = index ? index->Find(file, &on_disk, &found.Spellings) : NameMatch::kMissing;
    switch (match) {
      case NameMatch::kExact:
      case NameMatch::kOtherCase:
        found.Name = disk_dir + on_disk + tail;
        found.Match = NameMatch::kOtherCase;
        break;
      case NameMatch::kAmbiguous:
        found.Match = NameMatch::kAmbiguous;
        NoteAmbiguousName(path, found.Spellings);
        if (disk_dir != dir) NoteAmbiguousName(disk_dir + file + tail, found.Spellings);
        break;
      case NameMatch::kMissing:
        // A new file takes the name as it is spelt, in the directory as the
        // disk spells it.
        found.Name = disk_dir + file + tail;
        break;
    }
    return found;
  }

  int SetFileTime(const std::string& name, int64_t mtime) override {
    StopPoint();
    if (BadName(name)) return kIoFileNotFound;
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(mtime);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    if (::utimensat(AT_FDCWD, name.c_str(), times, 0) != 0) {
      return NameCodeOf(errno, name, kIoAccessDenied);
    }
    return kIoOk;
  }

  std::string GetCurrentDir() override {
    char buf[PATH_MAX];
    if (::getcwd(buf, sizeof buf) == nullptr) return std::string();
    return buf;
  }

  int SetCurrentDir(const std::string& dir) override {
    if (BadName(dir)) return kIoPathNotFound;
    if (::chdir(dir.c_str()) != 0) return CodeOf(errno, kIoPathNotFound);
    return kIoOk;
  }

  std::string GetEnvVar(const std::string& name) override {
    if (name.find('\0') != std::string::npos) return std::string();
    const char* v = ::getenv(name.c_str());
    if (v != nullptr) return v;
    // The variables of a system whose names ignore case may come in any:
    // the one whose name matches regardless of case, none when several do.
    const std::string folded = FoldCase(name);
    const char* match = nullptr;
    int matches = 0;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
      const char* eq = std::strchr(*e, '=');
      if (eq == nullptr || FoldCase(std::string_view(*e, static_cast<size_t>(eq - *e))) != folded)
        continue;
      match = eq + 1;
      matches++;
    }
    return matches == 1 ? std::string(match) : std::string();
  }

  uint64_t TickMillis() override {
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  }

  void SleepMillis(int ms) override {
    StopPoint();
    if (ms <= 0) return;
    struct timespec ts;
    ts.tv_sec = ms / 1000;
    ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    // A stop that arrives meanwhile ends the pause (and is acted on).
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR && PendingStopSignal() == 0) {
    }
    StopPoint();
  }

  int64_t UnixNow() override { return static_cast<int64_t>(::time(nullptr)); }

  CivilTime LocalTime(int64_t unix_seconds) override {
    time_t t = static_cast<time_t>(unix_seconds);
    struct tm tm;
    if (::localtime_r(&t, &tm) == nullptr) return CivilTime();
    return FromTm(tm);
  }

  CivilTime UtcTime(int64_t unix_seconds) override {
    time_t t = static_cast<time_t>(unix_seconds);
    struct tm tm;
    if (::gmtime_r(&t, &tm) == nullptr) return CivilTime();
    return FromTm(tm);
  }

  int64_t FromLocalTime(const CivilTime& c) override {
    struct tm tm;
    std::memset(&tm, 0, sizeof tm);
    tm.tm_year = c.year - 1900;
    tm.tm_mon = c.month - 1;
    tm.tm_mday = c.day;
    tm.tm_hour = c.hour;
    tm.tm_min = c.minute;
    tm.tm_sec = c.second;
    tm.tm_isdst = -1;
    return static_cast<int64_t>(::mktime(&tm));
  }

  CommandResult RunCommand(const std::string& command, const std::string& work_dir) override {
    StopPoint();
    CommandResult result;
    if (command.find('\0') != std::string::npos || work_dir.find('\0') != std::string::npos) {
      return result;
    }
    int pipefd[2];
    if (::pipe2(pipefd, O_CLOEXEC) != 0) return result;
    pid_t pid = ::fork();
    if (pid < 0) {
      ::close(pipefd[0]);
      ::close(pipefd[1]);
      return result;
    }
    if (pid == 0) {
      // Child: only async-signal-safe calls until exec. The program ignores
      // SIGPIPE, and an ignored signal stays ignored across exec; the
      // command gets the default back. In a group of its own, the command
      // is not stopped half way by the Ctrl-C or hang-up meant for the
      // program: an archiver that writes a bundle finishes it, and the
      // program stops after it.
      ::signal(SIGPIPE, SIG_DFL);
      ::setpgid(0, 0);
      int devnull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (devnull >= 0) {
        if (devnull == 0) {
          ::fcntl(0, F_SETFD, 0);
        } else {
          ::dup2(devnull, 0);
        }
      }
      ::dup2(pipefd[1], 1);
      ::dup2(pipefd[1], 2);
      if (!work_dir.empty() && ::chdir(work_dir.c_str()) != 0) _exit(127);
      const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
      ::execve("/bin/sh", const_cast<char* const*>(argv), environ);
      _exit(127);
    }
    ::setpgid(pid, pid);  // whichever of the two runs first
    ::close(pipefd[1]);
    char buf[4096];
    for (;;) {
      ssize_t r = ::read(pipefd[0], buf, sizeof buf);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      // Keep the first megabyte; an archiver listing every file of a big
      // archive must not fill memory.
      if (result.output.size() < (1u << 20)) result.output.append(buf, static_cast<size_t>(r));
    }
    ::close(pipefd[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return result;
    }
    StopPoint();
    if (WIFEXITED(status)) {
      result.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      result.exit_code = 128 + WTERMSIG(status);
    }
    return result;
  }

  int ProcessId() override { return static_cast<int>(::getpid()); }

  bool ProcessExists(int pid) override {
    if (pid <= 0) return true;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
  }

  bool StdoutIsTerminal() override { return ::isatty(1) == 1; }

  void WriteStdout(const std::string& bytes) override {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t w = ::write(1, bytes.data() + done, bytes.size() - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return;
      done += static_cast<size_t>(w);
    }
  }

  bool TerminalSize(int* columns, int* rows) override {
    struct winsize ws;
    if (::ioctl(1, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return false;
    *columns = ws.ws_col;
    *rows = ws.ws_row;
    return true;
  }

 private:
  // A directory's names as last read, with what its status said then.
  struct CachedDir {
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec mtime = {0, 0};
    // Whether the index may serve later lookups: only when the directory
    // had not changed for a while before it was read. Its time stamp moves
    // in ticks of the kernel's coarse clock, so a change in the tick of the
    // read could leave the stamp as it was.
    bool reusable = false;
    // The watch that tells every name made or gone in the directory since
    // just before the read (whoever made it), kept in the index as it
    // comes; -1 when there is none. A watched index serves every lookup
    // while the directory is the same one.
    int watch = -1;
    DirIndex index;
  };

  // File systems whose every change is seen by a watch of this kernel (not
  // one shared over the network, where another machine's changes are not).
  static bool WatchSeesEveryChange(const std::string& dir) {
    struct statfs fs;
    if (::statfs(dir.c_str(), &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
      case 0xEF53UL:      // ext2, ext3, ext4
      case 0x01021994UL:  // tmpfs
      case 0x58465342UL:  // xfs
      case 0x9123683EUL:  // btrfs
      case 0xF2F52010UL:  // f2fs
      case 0x794C7630UL:  // overlayfs
        return true;
      default: return false;
    }
  }

  // Every kept index goes, and its watch with the watches' descriptor. (The
  // watches belong to one process: a child made by fork shares the parent's
  // descriptor and would take its news, so it starts afresh this way.)
  void ForgetDirs() {
    if (watch_fd_ >= 0) ::close(watch_fd_);
    watch_fd_ = -1;
    dir_cache_.clear();
  }

  // The names made and gone since the last look, into the watched indexes;
  // an index whose directory went, moved or whose news were lost is
  // dropped.
  void TakeWatchNews() {
    if (watch_fd_ < 0) return;
    if (watch_pid_ != ::getpid()) {
      ForgetDirs();
      return;
    }
    alignas(struct inotify_event) char buf[16384];
    for (;;) {
      ssize_t n = ::read(watch_fd_, buf, sizeof buf);
      if (n <= 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
          ForgetDirs();
        }
        return;
      }
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const struct inotify_event*>(buf + at);
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
        if (e->mask & IN_Q_OVERFLOW) {
          ForgetDirs();
          return;
        }
        const std::string name = e->len > 0 ? std::string(e->name) : std::string();
        for (auto it = dir_cache_.begin(); it != dir_cache_.end();) {
          CachedDir& c = it->second;
          if (c.watch != e->wd) {
            ++it;
            continue;
          }
          if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) {
            it = dir_cache_.erase(it);
            continue;
          }
          if (!name.empty() && (e->mask & (IN_CREATE | IN_MOVED_TO))) c.index.Add(name);
          if (!name.empty() && (e->mask & (IN_DELETE | IN_MOVED_FROM))) c.index.Remove(name);
          ++it;
        }
      }
    }
  }

  // A watch of the directory key for the index about to be read; -1 when
  // it cannot be had (the index then lives by the time stamp alone).
  int WatchDir(const std::string& key) {
    if (!WatchSeesEveryChange(key)) return -1;
    if (watch_fd_ < 0) {
      watch_fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      if (watch_fd_ < 0) return -1;
      watch_pid_ = ::getpid();
    }
    return ::inotify_add_watch(watch_fd_, key.c_str(),
                               IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                   IN_MOVE_SELF | IN_ONLYDIR);
  }

  // The index of dir ("" the current directory) for a lookup: the one read
  // before while it is known to be what the directory holds, else a fresh
  // read. Null when it cannot be read.
  const DirIndex* IndexOf(const std::string& dir) {
    const std::string key = dir.empty() ? std::string(".") : dir;
    TakeWatchNews();
    struct stat st;
    if (::stat(key.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    auto it = dir_cache_.find(key);
    if (it != dir_cache_.end() && it->second.device == st.st_dev && it->second.inode == st.st_ino &&
        (it->second.watch >= 0 ||
         (it->second.reusable && it->second.mtime.tv_sec == st.st_mtim.tv_sec &&
          it->second.mtime.tv_nsec == st.st_mtim.tv_nsec))) {
      return &it->second.index;
    }
    if (dir_cache_.size() >= kCachedDirs) {
      ForgetDirs();
    }
    // The watch first, so that no change after the read goes unseen; one
    // that the read shows too changes nothing when it comes.
    const int watch = WatchDir(key);
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::vector<std::string> names;
    if (ListNames(key, &names) != kIoOk) {
      dir_cache_.erase(key);
      return nullptr;
    }
    CachedDir& c = dir_cache_[key];
    c.device = st.st_dev;
    c.inode = st.st_ino;
    c.mtime = st.st_mtim;
    c.reusable = st.st_mtim.tv_sec + 2 <= now.tv_sec;
    c.watch = watch;
    c.index.Assign(std::move(names));
    return &c.index;
  }

  static constexpr size_t kCachedDirs = 64;
  std::unordered_map<std::string, CachedDir> dir_cache_;
  int watch_fd_ = -1;
  pid_t watch_pid_ = 0;
};

Env* g_current = nullptr;

}  // namespace

Env* Env::Default() {
  static PosixEnv* env = [] {
    // A peer that closes a pipe must not kill the program.
    ::signal(SIGPIPE, SIG_IGN);
    return new PosixEnv();
  }();
  return env;
}

Env* CurrentEnv() { return g_current ? g_current : Env::Default(); }

void SetEnv(Env* env) { g_current = env; }

}  // namespace kelvo
