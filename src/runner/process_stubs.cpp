// Processes that are not built yet. Each reports so plainly, with a warning,
// so that nobody mistakes a run of it for work done. A process leaves this
// file when its own implementation arrives.
#include "runner/processes.h"
#include "runner/status.h"

namespace kelvo {
namespace {

void NotBuiltYet(const char* name) {
  ProcessName(name, true);
  ProcessStatus(psWorking, false);
  ProcessResult("Not built yet", true);
  ProcessStatus(psWarning, true);
}

}  // namespace

void ImportEchoMail() { NotBuiltYet("Import EchoMail"); }

}  // namespace kelvo
