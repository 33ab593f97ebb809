// The lock that every JAM writer here (the BBS, jamnntpd, this program)
// takes before it changes a base: a POSIX record write lock on the first
// byte of the base's ".jhr". Record locks belong to the process: another
// descriptor of the same file closed anywhere in the process drops it, so
// whoever holds it keeps one descriptor of ".jhr" open until it is done.
#ifndef KELVO_COMMON_JAM_LOCK_H_
#define KELVO_COMMON_JAM_LOCK_H_

#include "common/file_access.h"

namespace kelvo {

// Takes the lock through the open jhr, retried like the rest of the
// retrying family while another program holds it; false (with the code in
// LastFileError) when it could not be had.
bool LockJamBase(TSharedFile& jhr);
void UnlockJamBase(TSharedFile& jhr);

}  // namespace kelvo

#endif  // KELVO_COMMON_JAM_LOCK_H_
