#include "common/jam_lock.h"

namespace kelvo {

namespace {
constexpr int64_t kLockOffset = 0;
constexpr int64_t kLockLength = 1;
}  // namespace

bool LockJamBase(TSharedFile& jhr) {
  LastFileError = kIoAccessDenied;
  if (!jhr.IsOpen()) {
    LastFileError = kIoNotOpen;
    return false;
  }
  for (int attempt = 0; attempt < FileRetries && LastFileError == kIoAccessDenied; ++attempt) {
    LastFileError = jhr.Handle->LockRange(kLockOffset, kLockLength);
    if (LastFileError == kIoAccessDenied) CurrentEnv()->SleepMillis(FileRetryDelay);
  }
  return LastFileError == kIoOk;
}

void UnlockJamBase(TSharedFile& jhr) {
  if (jhr.IsOpen()) jhr.Handle->UnlockRange(kLockOffset, kLockLength);
}

}  // namespace kelvo
