#include "echomail/busy_flag.h"

#include <memory>
#include <set>

#include "common/strings.h"
#include "platform/env.h"
#include "runner/status.h"

namespace kelvo {
namespace {

int BusyWait = kDefaultBusyWaitMillis;
std::set<std::string>& BusyNodes() {
  static std::set<std::string> nodes;
  return nodes;
}

// The flags held now, so that the end of a run gives them back.
std::set<std::string>& HeldFlags() {
  static std::set<std::string> held;
  return held;
}

constexpr int kPollMillis = 100;

// A flag that holds the number of a process that no longer runs (a run of
// ours, or a mailer, that was killed while it held the node) would keep
// the node busy for ever: it is removed. Any other flag is left alone.
bool RemoveStaleFlag(Env* env, const std::string& name) {
  std::unique_ptr<File> file;
  OpenOptions read;
  read.no_follow = true;
  if (env->OpenFile(name, read, &file) != kIoOk) return false;
  char buf[32];
  size_t got = 0;
  int rc = file->Read(buf, sizeof buf, &got);
  file->Close();
  if (rc != kIoOk || got == 0 || got == sizeof buf) return false;
  std::string text = StripRight(StripRight(std::string(buf, got), '\n'), '\r');
  int64_t pid = 0;
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
      !TryStrToInt(text, &pid) || pid <= 0 || pid > 0x7fffffff ||
      env->ProcessExists(static_cast<int>(pid)))
    return false;
  if (env->DeleteFile(name) != kIoOk) return false;
  WriteLog(2, '!', "  Removed the busy flag " + name + " of process " + text + ", which is gone");
  return true;
}

// Writes text into the file name, which must not exist when exclusive.
int WriteFlagFile(Env* env, const std::string& name, const std::string& text, bool exclusive) {
  OpenOptions options;
  options.access = Access::kWrite;
  options.create = true;
  options.no_follow = true;
  options.exclusive_create = exclusive;
  options.truncate = !exclusive;
  std::unique_ptr<File> file;
  int rc = env->OpenFile(name, options, &file);
  if (rc != kIoOk) return rc;
  size_t wrote = 0;
  rc = file->Write(text.data(), text.size(), &wrote);
  int closed = file->Close();
  if (rc == kIoOk) rc = closed;
  // A flag without its process number would never be found stale: the
  // file this made goes again (a full disk).
  if (rc != kIoOk && env->DeleteFile(name) != kIoOk)
    WriteLog(1, '!', "  Cannot delete " + name + ", a busy flag not written whole");
  return rc;
}

}  // namespace

void SetBusyWaitMillis(int ms) { BusyWait = ms < 0 ? 0 : ms; }
void ResetBusyNodes() { BusyNodes().clear(); }

bool TBusyFlag::Acquire(const std::string& dir, const std::string& base_name) {
  Release();
  std::string name = dir + base_name + ".bsy";
  Env* env = CurrentEnv();
  // Mailers write their process number into the flag. It is written under
  // a name of our own first and then given the flag's name, so that nobody
  // (not even the next run, when this one is killed) finds the flag without
  // it; where the file system has no second names, it is made in place.
  std::string pid = IntToStr(env->ProcessId()) + "\n";
  std::string copy = dir + "." + base_name + ".bsy." + IntToStr(env->ProcessId());
  bool have_copy = WriteFlagFile(env, copy, pid, false) == kIoOk;
  int waited = 0;
  bool waited_before = BusyNodes().count(name) != 0;
  bool looked = false;
  bool taken = false;
  for (;;) {
    int rc = have_copy ? env->LinkFile(copy, name) : kIoNotSameDevice;
    if (rc == kIoNotSameDevice) rc = WriteFlagFile(env, name, pid, true);
    if (rc == kIoOk) {
      taken = true;
      break;
    }
    if (rc == kIoAccessDenied && !looked) {
      looked = true;
      if (RemoveStaleFlag(env, name)) continue;
    }
    if (rc != kIoAccessDenied || waited_before || waited >= BusyWait) break;
    env->SleepMillis(kPollMillis);
    waited += kPollMillis;
  }
  if (have_copy && env->DeleteFile(copy) != kIoOk)
    WriteLog(1, '!', "  Cannot delete " + copy + ", a copy of a busy flag");
  if (!taken) {
    BusyNodes().insert(name);
    return false;
  }
  Name = name;
  BusyNodes().erase(name);
  HeldFlags().insert(name);
  return true;
}

void TBusyFlag::Release() {
  if (Name.empty()) return;
  // A flag that stays holds this process's number: the next run finds it
  // stale and takes it over.
  if (CurrentEnv()->DeleteFile(Name) != kIoOk)
    WriteLog(1, '!', "  Cannot delete the busy flag " + Name + "; the next run takes it over");
  HeldFlags().erase(Name);
  Name.clear();
}

void ReleaseHeldBusyFlags() {
  // One that stays names this process: the next run takes it over.
  for (const std::string& name : HeldFlags()) (void)CurrentEnv()->DeleteFile(name);
  HeldFlags().clear();
}

}  // namespace kelvo
