// The table of the sixteen processes. Each is one procedure without
// arguments or result, declared by the layer that holds it: it reads its own
// INI section through IniFile, does its work on the files on disk, reports
// through the status operations and closes what it opened.
#ifndef KELVO_APP_PROCESSES_H_
#define KELVO_APP_PROCESSES_H_

#include "echomail/echo_processes.h"
#include "filebase/file_processes.h"
#include "msgbase/msg_processes.h"
#include "reports/report_processes.h"

namespace kelvo {

struct TProcessEntry {
  const char* Name;  // the INI switch in section "General"
  void (*Run)();
};

// In running order.
extern const TProcessEntry kProcesses[16];
// The order in which the switches are read (and their EXEC/SKIP lines logged).
extern const char* const kSwitchReadingOrder[16];

}  // namespace kelvo

#endif  // KELVO_APP_PROCESSES_H_
