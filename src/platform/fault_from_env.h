// Arming a FaultEnv in the real program of a test build, so that crash and
// disk-error tests can run the kelvo binary itself. The variable KELVO_FAULT
// holds items separated by ",", each a name and its arguments after ":":
//
//   kill_after_writes:N[:TEXT]     the write call after N writes (to names
//                                  containing TEXT) ends the process with
//                                  status 137 (as SIGKILL)
//   kill_after_changes:N           the same after N changes of any kind
//                                  (writes, renames, deletes, creates ...)
//   pause_after_changes:N:FILE     after N changes, FILE is made and the
//                                  process waits for a stop signal
//   fail_writes_after_bytes:N[:C[:TEXT]]  writes (to names containing
//                                  TEXT) stop after N bytes, code C (101)
//   fail_writes_after_calls:N[:C[:TEXT]]  write calls after the first N
//                                  fail, code C (101): a full disk
//   disk_full_after_writes:N[:TEXT]  the disk fills up at the write call
//                                  after N writes (to names containing
//                                  TEXT): it writes half its bytes, then it
//                                  and every later one fail with 101
//   fail_nth_rename:N:C            the Nth rename fails with code C
//   fail_rename_to:TEXT:C          renames to a name containing TEXT fail
//   fail_open:TEXT:C               opens of names containing TEXT fail
//   fail_delete:TEXT:C             deletes of names containing TEXT fail
//   fail_read:TEXT[:C]             reads of such files fail, code C (100)
//   fail_close:C[:TEXT]            closes report C
//   instant_sleep                  pauses return at once (retries of a
//                                  locked file run out without waiting)
//   clock:UNIX[:OFFSET]            the clock stands at UNIX seconds, local
//                                  time OFFSET seconds ahead of UTC
//
// e.g. KELVO_FAULT=kill_after_writes:40,clock:1700000000:3600
//
// The program's main calls InstallFaultEnvFromEnvironment() first thing.
// Only test builds (KELVO_FAULT_INJECTION, set by the build when tests are
// on) look at the variable; a release build ignores it and behaves as ever.
#ifndef KELVO_PLATFORM_FAULT_FROM_ENV_H_
#define KELVO_PLATFORM_FAULT_FROM_ENV_H_

#include <string>

#include "platform/fault_env.h"

namespace kelvo {

// Arms env with the comma-separated items; false (with the reason in
// *error) on an item it does not know or cannot read. Items before the bad
// one stay armed.
bool ApplyFaultItems(const std::string& items, FaultEnv* env, std::string* error);

// When KELVO_FAULT is set (test builds only), installs a FaultEnv armed with
// it as the current Env for the rest of the program. False when the
// variable is unreadable: the reason went to standard error, nothing was
// installed, and main should end the run with status 1.
bool InstallFaultEnvFromEnvironment();

}  // namespace kelvo

#endif  // KELVO_PLATFORM_FAULT_FROM_ENV_H_
