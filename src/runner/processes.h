// The sixteen processes. Each is one procedure without arguments or result:
// it reads its own INI section through IniFile, does its work on the files
// on disk, reports through the status operations and closes what it opened.
#ifndef KELVO_RUNNER_PROCESSES_H_
#define KELVO_RUNNER_PROCESSES_H_

namespace kelvo {

void Import_FIDONET_NA();
void Import_FILEBONE_NA();
void FileToss();
void Import_FILES_BBS();
void MassUpload();
void GenerateTopLists();
void GenerateAllFiles();
void ImportEchoMail();
void ExportEchoMail();
void PurgeMessageBases();
void PackMessageBases();
void PostTextFiles();
void LinkMessages();
void Import_MessageBase();
void MergeNodeLists();
void PackFileBases();

struct TProcessEntry {
  const char* Name;  // the INI switch in section "General"
  void (*Run)();
};

// In running order.
extern const TProcessEntry kProcesses[16];
// The order in which the switches are read (and their EXEC/SKIP lines logged).
extern const char* const kSwitchReadingOrder[16];

}  // namespace kelvo

#endif  // KELVO_RUNNER_PROCESSES_H_
