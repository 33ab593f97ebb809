/*
 * Gives the runner's shared state its storage, with every pointer null at first.
 */
#include "runner/globals.h"

namespace kelvo {

TOutput* Console = nullptr;
TIniReader* IniFile = nullptr;
TLogRoller* Logger = nullptr;
TStatusBar* ProcessBar = nullptr;
TStatusBar* OverallBar = nullptr;
// Starts at 1, so before any load it reads as not opened.
uint8_t EarlyConfigResult = 1;
std::string TempPath;
uint8_t EnabledCount = 0;
uint8_t StartedCount = 0;

}  // namespace kelvo
