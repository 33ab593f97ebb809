// Files and directories that the user this program runs as may not open or
// change (EACCES, EPERM; a tree copied from another system, a file of the
// BBS's own user). Such a refusal is no lock of another program: nothing
// waits for it, and the code is 5 (access denied) at once. So that the
// sysop sees which file it is, the POSIX Env notes each refused name, and
// the runner logs it once.
#ifndef KELVO_PLATFORM_PERMISSION_REFUSALS_H_
#define KELVO_PLATFORM_PERMISSION_REFUSALS_H_

#include <string>

namespace kelvo {

using PermissionReport = void (*)(const std::string& name);
// Who hears of a refused name, once per name; null: nobody.
void SetPermissionReport(PermissionReport report);
void NotePermissionRefused(const std::string& name);

}  // namespace kelvo

#endif  // KELVO_PLATFORM_PERMISSION_REFUSALS_H_
