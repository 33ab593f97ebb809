// Write failures of the whole run. Every change to the disk that fails with
// a disk write error (101: a full disk, a quota, an I/O error) is counted
// here by the platform layer itself, whoever made the call and whatever it
// then does about it; a write that fails for another reason that matters
// (a base directory that cannot be written) is counted by the code that
// meets it, with CountWriteFailure. The status reporting turns a process
// that ends "done" after writes failed into one that ends with a warning,
// and the runner ends such a run with exit status 101.
#ifndef KELVO_PLATFORM_WRITE_FAILURES_H_
#define KELVO_PLATFORM_WRITE_FAILURES_H_

#include <cstdint>

namespace kelvo {

// One more write that failed.
void CountWriteFailure();
// The writes that failed since the program started; callers compare two
// readings.
uint64_t WriteFailures();

}  // namespace kelvo

#endif  // KELVO_PLATFORM_WRITE_FAILURES_H_
