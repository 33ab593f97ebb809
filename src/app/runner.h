// The runner: the main program. It reads the command line, finds the INI
// file, loads and checks the system configuration, prepares the scratch
// directory, the screen, the bars and the log, reads the sixteen process
// switches and runs the enabled processes once each in their fixed order.
// Shutdown runs on every way out, as the exit handler of Halt.
#ifndef KELVO_APP_RUNNER_H_
#define KELVO_APP_RUNNER_H_

#include <string>
#include <vector>

#include "app/processes.h"

namespace kelvo {

// The program's version; the screen shows its first four characters.
constexpr const char* kVersionText = "1.12 A9";

// The reason for an exit status and the status: "Disk write error (101)".
std::string ExitCodeText(int code);
// Reads the process's switch in section "General" and logs EXEC or SKIP;
// counts the enabled ones in EnabledCount.
bool ProcessEnabled(const std::string& name);

// Everything up to the process switches. A failure ends the run (Halt).
void Startup();
// The exit handler: the shutdown log line, the screen's last line, and the
// runner's objects freed.
void Shutdown(int exit_code);

// The program with its command-line parameters (without the program's
// name) and the processes in running order (tests give their own). Ends
// through Halt, except for --help and --version, whose exit status it
// returns.
int RunKelvo(const std::vector<std::string>& args,
             const TProcessEntry (&processes)[16] = kProcesses);

}  // namespace kelvo

#endif  // KELVO_APP_RUNNER_H_
