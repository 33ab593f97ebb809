// The runner's long-lived objects. The runner creates them at start-up and
// frees them at shutdown; processes only use them. Any of the pointers may
// be null where no runner runs (tests of a single process), and every user
// copes with that.
#ifndef KELVO_RUNNER_GLOBALS_H_
#define KELVO_RUNNER_GLOBALS_H_

#include <cstdint>
#include <string>

namespace kelvo {

class TOutput;
class TIniReader;
class TLogRoller;
class TStatusBar;

extern TOutput* Console;
extern TIniReader* IniFile;
extern TLogRoller* Logger;
extern TStatusBar* ProcessBar;
extern TStatusBar* OverallBar;
// Result of the configuration load at initialisation (0 loaded, 1 could not
// be opened, 2 wrong version).
extern uint8_t EarlyConfigResult;
// The scratch directory: the system path + "temputil/".
extern std::string TempPath;
extern uint8_t EnabledCount;
extern uint8_t StartedCount;

}  // namespace kelvo

#endif  // KELVO_RUNNER_GLOBALS_H_
