// One run at a time per BBS. Two runs on one tree undo each other's work:
// the second one's start empties the first one's scratch directory, two
// packs rename each other's files, two tosses store the same packets. So
// a run holds an exclusive lock (flock) on "kelvo.lck" in the BBS's system
// directory from its start to its end; the system frees it when the run
// ends in any way, a kill included, and the file itself stays.
#ifndef KELVO_APP_RUN_LOCK_H_
#define KELVO_APP_RUN_LOCK_H_

#include <string>

#include "data/at_rest_files.h"

namespace kelvo {

enum class TRunLock { kTaken, kHeld, kFailed };

// The lock file of the BBS: the system directory of Config + kRunLockFile.
std::string RunLockFileName();
// Takes the lock for the rest of the program: kHeld when another run holds
// it, kFailed (the code in *code) when the file cannot be opened or made.
TRunLock TakeRunLock(int* code);

}  // namespace kelvo

#endif  // KELVO_APP_RUN_LOCK_H_
