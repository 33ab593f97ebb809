/*
 * Injects failures, process death, pauses and a fixed clock between a program and a real Env.
 * Armed faults live in the FaultEnv, and files it opens are wrapped so that their calls consult
 * the same state and add to the same counters. Operations that alter the disk go through
 * PassChange, which keeps one running budget across files and directories; writes then also go
 * through CheckWrite, which may let only part of the data through. A fault stays armed until it is
 * used up, armed anew or cleared, depending on its kind.
 */
#include "platform/fault_env.h"

#include <unistd.h>

#include <algorithm>

#include "platform/stop_signals.h"

#include "platform/write_failures.h"

namespace kelvo {

namespace {

// An injected failure: a disk write error counts for the run as a real one
// would (write_failures.h).
int Injected(int code) {
  if (code == kIoDiskWrite) CountWriteFailure();
  return code;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // January and February are counted as months of the previous year, which puts the leap day at
  // the very end of a year.
  y -= m <= 2;
  // Rounds down for negative years too: y = -1 gives -400 / 400 = -1, where plain division would
  // give 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Day of a year that starts in March: 1 March gives 0 and 1 January gives 306.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01, era is 4 and doe is 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

}  // namespace

// A file opened through a FaultEnv: counts and fails its calls as armed.
// It holds the Env through a shared cell that the Env empties when it goes,
// so a file that outlives its FaultEnv only forwards.
class FaultFile final : public FileWrapper {
 public:
  FaultFile(std::shared_ptr<FaultEnv*> env, std::unique_ptr<File> target)
      : FileWrapper(std::move(target)), env_(std::move(env)) {}

  int Read(void* buf, size_t n, size_t* got) override {
    FaultEnv* e = *env_;
    if (!e) return FileWrapper::Read(buf, n, got);
    e->counters_.reads++;
    // The fault is checked before the real read, so a failed read leaves the file position alone.
    // It still counts as a read.
    if (e->read_.Hits(Name())) {
      *got = 0;
      return e->read_.code;
    }
    int rc = FileWrapper::Read(buf, n, got);
    e->counters_.bytes_read += static_cast<int64_t>(*got);
    return rc;
  }

  int Write(const void* buf, size_t n, size_t* wrote) override {
    FaultEnv* e = *env_;
    if (!e) return FileWrapper::Write(buf, n, wrote);
    e->counters_.writes++;
    *wrote = 0;
    // The shared change budget comes first, so a write refused here uses up none of the budgets in
    // CheckWrite.
    if (!e->PassChange()) return Injected(kIoDiskWrite);
    size_t allowed = n;
    int code = e->CheckWrite(Name(), n, &allowed);
    int rc = kIoOk;
    // The allowed prefix really reaches the file before the injected error is returned, which
    // leaves a torn write behind. Nothing is forwarded when allowed is 0.
    if (allowed > 0) rc = FileWrapper::Write(buf, allowed, wrote);
    e->counters_.bytes_written += static_cast<int64_t>(*wrote);
    // A real error takes precedence over the injected one.
    if (rc != kIoOk) return rc;
    return code == kIoOk ? code : Injected(code);
  }

  int Seek(int64_t offset) override {
    Count(&FaultCounters::seeks);
    return FileWrapper::Seek(offset);
  }
  int Size(int64_t* size) override {
    Count(&FaultCounters::sizes);
    return FileWrapper::Size(size);
  }
  int Truncate(int64_t size) override {
    Count(&FaultCounters::truncates);
    if (FaultEnv* e = *env_; e && !e->PassChange()) return Injected(kIoDiskWrite);
    return FileWrapper::Truncate(size);
  }
  int Sync() override {
    Count(&FaultCounters::syncs);
    return FileWrapper::Sync();
  }
  int Close() override {
    Count(&FaultCounters::closes);
    int rc = FileWrapper::Close();
    FaultEnv* e = *env_;
    // The real close has already run, so an injected failure only changes the reported result and
    // does not keep the file open.
    if (e && rc == kIoOk && e->close_.Hits(Name())) return Injected(e->close_.code);
    return rc;
  }

 private:
  void Count(int64_t FaultCounters::*counter) {
    if (FaultEnv* e = *env_) (e->counters_.*counter)++;
  }

  std::shared_ptr<FaultEnv*> env_;
};

bool FaultEnv::NameFault::Hits(const std::string& name) const {
  // An empty match hits any name; otherwise a substring is enough.
  return armed && (match.empty() || name.find(match) != std::string::npos);
}

FaultEnv::FaultEnv(Env* target)
    : EnvWrapper(target), self_(std::make_shared<FaultEnv*>(this)) {}

// Files still open share this cell and see null from now on, so they stop touching the destroyed
// Env.
FaultEnv::~FaultEnv() { *self_ = nullptr; }

void FaultEnv::FailNthRename(int64_t nth, int code) {
  // Zero means disarmed, so anything below 1 becomes 1 and fails the very next rename.
  rename_countdown_ = nth < 1 ? 1 : nth;
  rename_countdown_code_ = code;
}

void FaultEnv::FailRenamesTo(const std::string& match, int code) {
  rename_to_ = {true, match, code};
}

void FaultEnv::FailOpens(const std::string& match, int code) { open_ = {true, match, code}; }

void FaultEnv::FailDeletes(const std::string& match, int code) {
  delete_ = {true, match, code};
}

// With bytes = 10, a first write of 6 passes and leaves 4; a second write of 6 stores 4 bytes and
// fails. Later non-empty writes to matching names then fail with nothing stored.
void FaultEnv::FailWritesAfterBytes(int64_t bytes, int code, const std::string& match) {
  write_bytes_ = {true, match, code};
  write_bytes_left_ = std::max<int64_t>(bytes, 0);
}

// The first calls matching writes pass and the later ones fail. With tear set, only the first
// failing write stores half its data.
void FaultEnv::FailWritesAfterCalls(int64_t calls, int code, const std::string& match,
                                    bool tear) {
  write_calls_ = {true, match, code};
  write_calls_left_ = std::max<int64_t>(calls, 0);
  write_calls_tear_ = tear;
}

void FaultEnv::FailReads(const std::string& match, int code) { read_ = {true, match, code}; }

void FaultEnv::FailCloses(int code, const std::string& match) { close_ = {true, match, code}; }

void FaultEnv::KillAfterWrites(int64_t calls, std::function<void()> hook,
                               const std::string& match) {
  kill_armed_ = true;
  kill_writes_match_ = match;
  kill_writes_left_ = std::max<int64_t>(calls, 0);
  kill_hook_ = std::move(hook);
}

void FaultEnv::KillAfterChanges(int64_t calls, std::function<void()> hook) {
  kill_changes_armed_ = true;
  kill_changes_left_ = std::max<int64_t>(calls, 0);
  kill_changes_hook_ = std::move(hook);
}

// Disarms faults only: the counters, the clock and the environment variables keep their state.
void FaultEnv::ClearFaults() {
  rename_countdown_ = 0;
  rename_to_ = open_ = delete_ = read_ = close_ = write_bytes_ = write_calls_ = NameFault();
  kill_armed_ = false;
  kill_hook_ = nullptr;
  kill_changes_armed_ = false;
  kill_changes_hook_ = nullptr;
  pause_armed_ = false;
}

void FaultEnv::PauseAfterChanges(int64_t calls, const std::string& flag_file) {
  pause_armed_ = true;
  pause_changes_left_ = std::max<int64_t>(calls, 0);
  pause_flag_ = flag_file;
}

// Asked before each disk change; false means the change must not be carried out. The pause is
// handled before the kill, so both can be armed together.
bool FaultEnv::PassChange() {
  // The old value is tested, so with 2 calls allowed the third change pauses. Disarming first
  // makes the pause happen once.
  if (pause_armed_ && pause_changes_left_-- == 0) {
    pause_armed_ = false;
    OpenOptions create;
    create.access = Access::kWrite;
    create.create = true;
    std::unique_ptr<File> flag;
    // Uses the target directly, so creating the flag is not itself counted as a change. The flag
    // exists before the wait begins, and a failed open does not cancel the wait.
    if (target()->OpenFile(pause_flag_, create, &flag) == kIoOk) flag->Close();
    // Waits for a stop signal for up to 3000 sleeps of 20 ms, then lets the change go on. Sleeping
    // on the target keeps instant_sleep_ from cutting this short.
    for (int waited = 0; PendingStopSignal() == 0 && waited < 60000; waited += 20) {
      target()->SleepMillis(20);
    }
  }
  if (!kill_changes_armed_) return true;
  if (kill_changes_left_ > 0) {
    kill_changes_left_--;
    return true;
  }
  // Disarmed before the hook runs, so changes the hook makes through this Env do not trigger it
  // again.
  kill_changes_armed_ = false;
  // _exit skips destructors, exit handlers and stdio flushing, so buffered data is lost as in a
  // sudden death.
  if (!kill_changes_hook_) ::_exit(137);
  kill_changes_hook_();
  return false;
}

void FaultEnv::SetClock(int64_t unix_seconds, int utc_offset) {
  clock_fixed_ = true;
  clock_ = unix_seconds;
  clock_offset_ = utc_offset;
}

void FaultEnv::SetLocalClock(const CivilTime& local, int utc_offset) {
  clock_fixed_ = true;
  clock_offset_ = utc_offset;
  // FromLocalTime reads both clock_fixed_ and clock_offset_, so they must be set before this call.
  clock_ = FromLocalTime(local);
}

void FaultEnv::AdvanceClock(int64_t seconds) { clock_ += seconds; }

void FaultEnv::ClearClock() { clock_fixed_ = false; }

// Sets how many of the n bytes may be stored and returns the error to report after them. The kill
// is checked first, then the call budget, then the byte budget; an earlier stop leaves the later
// budgets unspent.
int FaultEnv::CheckWrite(const std::string& name, size_t n, size_t* allowed) {
  *allowed = n;
  if (kill_armed_ && (kill_writes_match_.empty() ||
                      name.find(kill_writes_match_) != std::string::npos)) {
    if (kill_writes_left_ == 0) {
      kill_armed_ = false;
      if (kill_hook_) {
        kill_hook_();
      } else {
        ::_exit(137);
      }
      *allowed = 0;
      return kIoDiskWrite;
    }
    kill_writes_left_--;
  }
  if (write_calls_.Hits(name)) {
    if (write_calls_left_ == 0) {
      *allowed = write_calls_tear_ ? n / 2 : 0;
      write_calls_tear_ = false;
      return write_calls_.code;
    }
    write_calls_left_--;
  }
  if (write_bytes_.Hits(name)) {
    // A write that fits the remaining budget exactly still succeeds.
    if (static_cast<int64_t>(n) > write_bytes_left_) {
      *allowed = static_cast<size_t>(write_bytes_left_);
      write_bytes_left_ = 0;
      return write_bytes_.code;
    }
    write_bytes_left_ -= static_cast<int64_t>(n);
  }
  return kIoOk;
}

int FaultEnv::OpenFile(const std::string& name, const OpenOptions& options,
                       std::unique_ptr<File>* file) {
  counters_.opens++;
  file->reset();
  if (open_.Hits(name)) return Injected(open_.code);
  // An open that may create or truncate counts as a change even if the file already exists; a
  // plain open does not.
  if ((options.create || options.truncate) && !PassChange()) return Injected(kIoDiskWrite);
  std::unique_ptr<File> real;
  int rc = EnvWrapper::OpenFile(name, options, &real);
  if (rc != kIoOk) return rc;
  *file = std::make_unique<FaultFile>(self_, std::move(real));
  return kIoOk;
}

int FaultEnv::DeleteFile(const std::string& name) {
  counters_.deletes++;
  // The named fault comes before PassChange, so a delete failed here does not use up the change
  // budget.
  if (delete_.Hits(name)) return Injected(delete_.code);
  if (!PassChange()) return Injected(kIoDiskWrite);
  return EnvWrapper::DeleteFile(name);
}

int FaultEnv::RenameFile(const std::string& from, const std::string& to) {
  counters_.renames++;
  // With a countdown of 2, the first rename lowers it to 1 and goes on, and the second reaches 0
  // and fails. At 0 the countdown is off again.
  if (rename_countdown_ > 0 && --rename_countdown_ == 0) return Injected(rename_countdown_code_);
  if (rename_to_.Hits(to)) return Injected(rename_to_.code);
  if (!PassChange()) return Injected(kIoDiskWrite);
  return EnvWrapper::RenameFile(from, to);
}

int FaultEnv::LinkFile(const std::string& from, const std::string& to) {
  if (!PassChange()) return Injected(kIoDiskWrite);
  return EnvWrapper::LinkFile(from, to);
}

int FaultEnv::CreateDir(const std::string& name) {
  if (!PassChange()) return Injected(kIoDiskWrite);
  return EnvWrapper::CreateDir(name);
}

int FaultEnv::RemoveDir(const std::string& name) {
  if (!PassChange()) return Injected(kIoDiskWrite);
  return EnvWrapper::RemoveDir(name);
}

int FaultEnv::SetFileTime(const std::string& name, int64_t mtime) {
  if (!PassChange()) return Injected(kIoDiskWrite);
  return EnvWrapper::SetFileTime(name, mtime);
}

void FaultEnv::SleepMillis(int ms) {
  counters_.sleeps++;
  if (!instant_sleep_) EnvWrapper::SleepMillis(ms);
}

std::string FaultEnv::GetEnvVar(const std::string& name) {
  auto it = env_vars_.find(name);
  // A variable set to an empty string here still hides the real one.
  return it != env_vars_.end() ? it->second : EnvWrapper::GetEnvVar(name);
}

int64_t FaultEnv::UnixNow() { return clock_fixed_ ? clock_ : EnvWrapper::UnixNow(); }

CivilTime FaultEnv::LocalTime(int64_t unix_seconds) {
  if (!clock_fixed_) return EnvWrapper::LocalTime(unix_seconds);
  // Shifting by the offset and splitting the result as UTC gives local fields without using the
  // machine's time zone.
  return UtcTime(unix_seconds + clock_offset_);
}

int64_t FaultEnv::FromLocalTime(const CivilTime& local) {
  if (!clock_fixed_) return EnvWrapper::FromLocalTime(local);
  int64_t days = DaysFromCivil(local.year, local.month, local.day);
  // Undoes LocalTime: with an offset of 3600, 1970-01-02 01:00:00 gives 86400 + 3600 - 3600 =
  // 86400.
  return days * 86400 + local.hour * 3600 + local.minute * 60 + local.second - clock_offset_;
}

}  // namespace kelvo
