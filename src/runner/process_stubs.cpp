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

void Import_FIDONET_NA() { NotBuiltYet("Import FIDONET.NA"); }
void Import_FILEBONE_NA() { NotBuiltYet("Import FILEBONE.NA"); }
void Import_FILES_BBS() { NotBuiltYet("Import FILES.BBS"); }
void MassUpload() { NotBuiltYet("Mass Upload"); }
void ImportEchoMail() { NotBuiltYet("Import EchoMail"); }
void ExportEchoMail() { NotBuiltYet("Export EchoMail"); }
void PurgeMessageBases() { NotBuiltYet("Purging Message Bases"); }
void PackMessageBases() { NotBuiltYet("Packing Message Bases"); }
void PostTextFiles() { NotBuiltYet("Post Text Files"); }
void LinkMessages() { NotBuiltYet("Linking Messages"); }
void Import_MessageBase() { NotBuiltYet("Import Message Bases"); }
void MergeNodeLists() { NotBuiltYet("Merge Nodelists"); }

}  // namespace kelvo
