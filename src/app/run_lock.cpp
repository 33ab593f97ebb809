#include "app/run_lock.h"

#include <memory>

#include "common/file_access.h"
#include "common/paths.h"
#include "data/system_config.h"
#include "platform/env.h"

namespace kelvo {

namespace {

// Open while the program runs; its lock goes with it.
std::unique_ptr<File>& RunLockFile() {
  static std::unique_ptr<File> file;
  return file;
}

}  // namespace

std::string RunLockFileName() {
  const std::string system = Config.SystemPath.Str();
  return (system.empty() ? std::string() : DirSlash(system)) + kRunLockFile;
}

TRunLock TakeRunLock(int* code) {
  const std::string name = RunLockFileName();
  // Made first without the lock, so that a lock that is refused is told
  // apart from a file that cannot be made.
  OpenOptions make;
  make.access = Access::kRead;
  make.create = true;
  std::unique_ptr<File> file;
  *code = CurrentEnv()->OpenFile(name, make, &file);
  if (*code != kIoOk) return TRunLock::kFailed;
  file->Close();
  OpenOptions lock;
  lock.access = Access::kRead;
  lock.lock = Lock::kExclusive;
  *code = CurrentEnv()->OpenFile(name, lock, &RunLockFile());
  if (*code == kIoLocked) {
    *code = ReportedCode(*code);
    return TRunLock::kHeld;
  }
  return *code == kIoOk ? TRunLock::kTaken : TRunLock::kFailed;
}

}  // namespace kelvo
