#include "echomail/busy_flag.h"

#include <memory>
#include <set>

#include "common/strings.h"
#include "platform/env.h"

namespace kelvo {
namespace {

int BusyWait = kDefaultBusyWaitMillis;
std::set<std::string>& BusyNodes() {
  static std::set<std::string> nodes;
  return nodes;
}

constexpr int kPollMillis = 100;

}  // namespace

void SetBusyWaitMillis(int ms) { BusyWait = ms < 0 ? 0 : ms; }
void ResetBusyNodes() { BusyNodes().clear(); }

bool TBusyFlag::Acquire(const std::string& dir, const std::string& base_name) {
  Release();
  std::string name = dir + base_name + ".bsy";
  Env* env = CurrentEnv();
  OpenOptions options;
  options.access = Access::kWrite;
  options.create = true;
  options.exclusive_create = true;
  options.no_follow = true;
  int waited = 0;
  bool waited_before = BusyNodes().count(name) != 0;
  for (;;) {
    std::unique_ptr<File> file;
    int rc = env->OpenFile(name, options, &file);
    if (rc == kIoOk) {
      // Mailers write their process number into the flag.
      std::string pid = IntToStr(env->ProcessId()) + "\n";
      size_t wrote = 0;
      file->Write(pid.data(), pid.size(), &wrote);
      file->Close();
      Name = name;
      BusyNodes().erase(name);
      return true;
    }
    if (rc != kIoAccessDenied || waited_before || waited >= BusyWait) break;
    env->SleepMillis(kPollMillis);
    waited += kPollMillis;
  }
  BusyNodes().insert(name);
  return false;
}

void TBusyFlag::Release() {
  if (Name.empty()) return;
  CurrentEnv()->DeleteFile(Name);
  Name.clear();
}

}  // namespace kelvo
