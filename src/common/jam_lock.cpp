/*
 * Tries the one-byte range up to FileRetries times, with LastFileError serving both as the loop's
 * condition and as the result the caller reads.
 */
#include "common/jam_lock.h"

namespace kelvo {

namespace {
constexpr int64_t kLockOffset = 0;
constexpr int64_t kLockLength = 1;
}  // namespace

bool LockJamBase(TSharedFile& jhr) {
  // Starting as locked lets the first attempt run; success or another error ends the loop.
  LastFileError = kIoLocked;
  if (!jhr.IsOpen()) {
    LastFileError = kIoNotOpen;
    return false;
  }
  // Only another program's hold on the range is waited for.
  for (int attempt = 0; attempt < FileRetries && LastFileError == kIoLocked; ++attempt) {
    LastFileError = jhr.Handle->LockRange(kLockOffset, kLockLength);
    if (LastFileError == kIoLocked) CurrentEnv()->SleepMillis(FileRetryDelay);
  }
  LastFileError = ReportedCode(LastFileError);
  return LastFileError == kIoOk;
}

void UnlockJamBase(TSharedFile& jhr) {
  if (jhr.IsOpen()) jhr.Handle->UnlockRange(kLockOffset, kLockLength);
}

}  // namespace kelvo
