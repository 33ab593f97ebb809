// FaultEnv is an Env that forwards to another one and, when armed, makes
// chosen calls fail the way a full disk, a locked file, a crash or a stuck
// clock would: the nth rename, renames or opens of matching names, writes
// after so many bytes or calls, reads, closes, deletes, a kill after so many
// writes, and a fixed clock. It also counts the file operations it forwards,
// so a test can prove that something did not touch the disk.
//
// Tests create one on the stack and install it with SetEnv (see
// tests/support/fault_env.h for a scoped installer); a test build of the
// program can arm one from the KELVO_FAULT variable (fault_from_env.h).
// A file still open when its FaultEnv goes only forwards from then on.
#ifndef KELVO_PLATFORM_FAULT_ENV_H_
#define KELVO_PLATFORM_FAULT_ENV_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/env_wrapper.h"

namespace kelvo {

struct FaultCounters {
  int64_t opens = 0;  // OpenFile calls, failed ones included
  int64_t reads = 0;
  int64_t writes = 0;
  int64_t seeks = 0;
  int64_t sizes = 0;
  int64_t truncates = 0;
  int64_t syncs = 0;
  int64_t closes = 0;
  int64_t renames = 0;
  int64_t deletes = 0;
  int64_t bytes_read = 0;
  int64_t bytes_written = 0;
  int64_t sleeps = 0;  // SleepMillis calls

  // Calls on open files that reach the disk (reads, writes, seeks, sizes,
  // truncates, syncs).
  int64_t FileCalls() const { return reads + writes + seeks + sizes + truncates + syncs; }
};

class FaultEnv : public EnvWrapper {
 public:
  explicit FaultEnv(Env* target = Env::Default());
  ~FaultEnv() override;

  // --- faults; each stays armed until ClearFaults(). A match is a
  // substring of the file's name; an empty match matches every file.

  // The nth rename from now (1 = the next one) fails with code.
  void FailNthRename(int64_t nth, int code);
  // Every rename whose target name contains match fails with code.
  void FailRenamesTo(const std::string& match, int code);
  void FailOpens(const std::string& match, int code);
  void FailDeletes(const std::string& match, int code);
  // Writes to matching files stop after `bytes` more bytes in all: the write
  // that crosses the limit writes what fits and reports code, later ones
  // write nothing.
  void FailWritesAfterBytes(int64_t bytes, int code = kIoDiskWrite,
                            const std::string& match = "");
  // The first `calls` write calls to matching files go through, the later
  // ones write nothing and report code. With tear, the first of those
  // writes half its bytes before it reports code, as a disk that fills up
  // in the middle of a write does.
  void FailWritesAfterCalls(int64_t calls, int code = kIoDiskWrite,
                            const std::string& match = "", bool tear = false);
  void FailReads(const std::string& match, int code = kIoDiskRead);
  // Close of a matching file closes it and then reports code, as a write
  // error the kernel kept would.
  void FailCloses(int code, const std::string& match = "");
  // The first `calls` write calls to matching files go through; the next
  // one runs hook instead of writing. The default hook ends the process at
  // once with status 137, as a SIGKILL would, without flushing or running
  // handlers. A hook that returns makes that write fail with kIoDiskWrite.
  void KillAfterWrites(int64_t calls, std::function<void()> hook = nullptr,
                       const std::string& match = "");
  // The same over every call that changes the disk: writes, truncates,
  // renames, deletes, opens that create or empty a file, directories made
  // or removed, time stamps set. The first `calls` go through; the next one
  // runs hook instead (default: the end of the process with status 137), so
  // a crash can be placed between any two changes, a rename between two
  // others included. A hook that returns makes that call fail with
  // kIoDiskWrite.
  void KillAfterChanges(int64_t calls, std::function<void()> hook = nullptr);
  // The first `calls` changes (counted as KillAfterChanges counts them) go
  // through; before the next one the process writes flag_file and waits,
  // up to a minute, for a stop signal (stop_signals.h), so that a test can
  // send one at a point of its choosing. The change then goes on (and the
  // Env acts on the signal before it).
  void PauseAfterChanges(int64_t calls, const std::string& flag_file);
  void ClearFaults();

  // --- a fixed clock: UnixNow returns the set time; the local clock runs
  // utc_offset seconds ahead of UTC for every conversion, whatever the
  // machine's time zone.
  void SetClock(int64_t unix_seconds, int utc_offset = 0);
  void SetLocalClock(const CivilTime& local, int utc_offset = 0);
  void AdvanceClock(int64_t seconds);
  void ClearClock();

  // --- other fakes
  // SleepMillis returns at once (still counted): retry loops run without
  // waiting.
  void InstantSleep(bool on) { instant_sleep_ = on; }
  // GetEnvVar answers value for name instead of the process's environment.
  void SetEnvVar(const std::string& name, const std::string& value) { env_vars_[name] = value; }
  void ClearEnvVars() { env_vars_.clear(); }

  const FaultCounters& Counters() const { return counters_; }
  void ResetCounters() { counters_ = FaultCounters(); }

  // --- Env
  int OpenFile(const std::string& name, const OpenOptions& options,
               std::unique_ptr<File>* file) override;
  int DeleteFile(const std::string& name) override;
  int RenameFile(const std::string& from, const std::string& to) override;
  int LinkFile(const std::string& from, const std::string& to) override;
  int CreateDir(const std::string& name) override;
  int RemoveDir(const std::string& name) override;
  int SetFileTime(const std::string& name, int64_t mtime) override;
  void SleepMillis(int ms) override;
  std::string GetEnvVar(const std::string& name) override;
  int64_t UnixNow() override;
  CivilTime LocalTime(int64_t unix_seconds) override;
  int64_t FromLocalTime(const CivilTime& local) override;

 private:
  friend class FaultFile;

  struct NameFault {
    bool armed = false;
    std::string match;
    int code = 0;
    bool Hits(const std::string& name) const;
  };

  // One more change to the disk: false when the armed kill fired in its
  // place (and its hook returned).
  bool PassChange();
  // What a write of n bytes to name may do: *allowed bytes, then code.
  int CheckWrite(const std::string& name, size_t n, size_t* allowed);

  std::shared_ptr<FaultEnv*> self_;  // the cell the open files look through
  FaultCounters counters_;

  int64_t rename_countdown_ = 0;  // 0 = not armed
  int rename_countdown_code_ = 0;
  NameFault rename_to_;
  NameFault open_;
  NameFault delete_;
  NameFault read_;
  NameFault close_;
  NameFault write_bytes_;
  int64_t write_bytes_left_ = 0;
  NameFault write_calls_;
  int64_t write_calls_left_ = 0;
  bool write_calls_tear_ = false;
  bool kill_armed_ = false;
  std::string kill_writes_match_;
  int64_t kill_writes_left_ = 0;
  std::function<void()> kill_hook_;
  bool pause_armed_ = false;
  int64_t pause_changes_left_ = 0;
  std::string pause_flag_;
  bool kill_changes_armed_ = false;
  int64_t kill_changes_left_ = 0;
  std::function<void()> kill_changes_hook_;

  bool instant_sleep_ = false;
  std::map<std::string, std::string> env_vars_;

  bool clock_fixed_ = false;
  int64_t clock_ = 0;
  int clock_offset_ = 0;
};

}  // namespace kelvo

#endif  // KELVO_PLATFORM_FAULT_ENV_H_
