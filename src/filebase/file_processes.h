// The processes of the file bases and file echoes, each run once by the dispatch
// on top: procedures without arguments or result that read their own INI
// section.
#ifndef KELVO_FILEBASE_FILE_PROCESSES_H_
#define KELVO_FILEBASE_FILE_PROCESSES_H_

namespace kelvo {

void Import_FILEBONE_NA();
void FileToss();
void Import_FILES_BBS();
void MassUpload();
void GenerateAllFiles();
void PackFileBases();

}  // namespace kelvo

#endif  // KELVO_FILEBASE_FILE_PROCESSES_H_
