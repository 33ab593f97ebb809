// The sample tree's work for the file base processes and the nodelist
// merge: a base whose directory holds a FILES.BBS and files dropped in by
// hand (one a real archive with a FILE_ID.DIZ), a listing with a deleted
// entry and a missing file for the pack, a nodelist issue with an archived
// newer one, a filebone.na, and the settings of the six processes. It runs
// after the archivers are written.
#include <string>
#include <vector>

#include "commands.h"
#include "common/dates.h"
#include "common/paths.h"
#include "data/file_base.h"
#include "data/file_list.h"
#include "data/record_file.h"
#include "init_data.h"
#include "init_steps.h"
#include "platform/env.h"

namespace kelvo::data_tool {

namespace {

// Zips the files of dir (names relative to it) into archive.
bool Zip(const std::string& dir, const std::string& archive, const std::string& members) {
  CommandResult r = CurrentEnv()->RunCommand("zip -q -X '" + archive + "' " + members, dir);
  if (r.exit_code != 0) {
    Err("kelvo-data init: zip failed (is zip installed?): " + r.output + "\n");
    return false;
  }
  return true;
}

bool SampleBase(const InitContext& ctx, const std::string& scratch) {
  TFileBaseRec base{};
  base.Index = static_cast<uint16_t>(NextFileBaseIndex());
  base.Name = "|09Sysop |07Utilities";
  base.FtpName = "Sysop_Utilities";
  base.FileName = "sysutils";
  if (!SetField(base.Path, ctx.Root + "files/sysutils/", "a file base directory")) return false;
  base.Template = "ansiflst";
  base.AcsSysop = "s255";
  base.NewScan = 1;
  base.Flags = fbfShowUploader;
  const std::string dir = base.Path.Str();
  if (!MakePath(dir) || !AppendFileBase(base)) return false;

  // Described by the FILES.BBS that comes with them.
  bool ok = WriteNewFile(dir + "README.TXT", "Read me first.\r\n") &&
            WriteNewFile(dir + "CHANGES.TXT", "1.1: faster\r\n1.0: first\r\n") &&
            WriteNewFile(dir + "FILES.BBS",
                         "README.TXT    Read this first\r\n"
                         "CHANGES.TXT   What changed\r\n"
                         "             | from one version to the next\r\n"
                         "MISSING.ZIP   Named here but not in the directory\r\n");
  // Dropped in by hand: an archive with its own description, and a file
  // without one.
  ok = ok && WriteNewFile(scratch + "FILE_ID.DIZ", "Kelvo sample tool v1.0\r\nA tool that does nothing\r\n") &&
       WriteNewFile(scratch + "tool.exe", "MZ sample") &&
       Zip(scratch, dir + "TOOL10.ZIP", "FILE_ID.DIZ tool.exe") &&
       WriteNewFile(dir + "NOTES.DOC", "Notes without a description.\r\n");
  if (!ok) return false;

  // Listed before: an entry the BBS deleted (its flag set and its ".dfx"
  // slot emptied, as a deletion leaves them) and a file that has gone, for
  // the pack.
  TFileListRec entry{};
  entry.FileName = "OLDTOOL.ZIP";
  entry.Size = 12345;
  entry.DateTime = CurrentPackedTime();
  entry.Uploader = "Sysop";
  const int64_t position = FileSizeOf(FileBaseListName(base, ".dir")) / sizeof entry;
  ok = AddFileToBase(base, entry, {"An old tool, deleted"}) && DeleteListedFile(base, position, entry);
  entry.FileName = "GONE.ZIP";
  entry.Flags = 0;
  return ok && AddFileToBase(base, entry, {"A file that is no longer there"});
}

bool SampleNodelists(const InitContext& ctx, const std::string& scratch) {
  const std::string dir = ctx.Root + "nodelist/";
  if (!MakePath(dir)) return false;
  const std::string header = ";A Sample nodelist\r\n;S Comment lines are not merged\r\n";
  return WriteNewFile(dir + "nodelist.100",
                      header + "Zone,2,Europe,Sample,Sysop,-Unpublished-,300\r\n") &&
         WriteNewFile(scratch + "nodelist.107",
                      header +
                          "Zone,2,Europe,Sample,Sysop,-Unpublished-,300\r\n"
                          "Host,5020,Moscow,Sample,Sysop,-Unpublished-,300\r\n"
                          ",999,Kelvo_Sample,Moscow,Sysop,-Unpublished-,300,CM\r\n"
                          "Down,998,Gone_Node,Moscow,Sysop,-Unpublished-,300\r\n"
                          "Pvt,997,Private_Node,Moscow,Sysop,-Unpublished-,300\r\n") &&
         Zip(scratch, dir + "nodelist.z07", "nodelist.107");
}

std::string Settings(const InitContext& ctx) {
  const std::string& r = ctx.Root;
  return "\r\n"
         "[Import_FILEBONE.NA]\r\n"
         "filename=" + r + "filebone.na\r\n"
         "root_dir=" + r + "files/\r\n"
         "\r\n"
         "[Import_FILES.BBS]\r\n"
         "filesbbs=files.bbs\r\n"
         "desc_char=|\r\n"
         "uploader_name=Sysop\r\n"
         "\r\n"
         "[MassUpload]\r\n"
         "ignore=FILES.BBS\r\n"
         "ignore=*.BAK\r\n"
         "uploader_name=Sysop\r\n"
         "\r\n"
         "[GenerateAllFiles]\r\n"
         "filename=" + r + "allfiles.txt\r\n"
         "\r\n"
         "[MergeNodeLists]\r\n"
         "nodefile=" + r + "nodelist/nodelist\r\n"
         "strip_down=true\r\n"
         "strip_private=false\r\n"
         "\r\n"
         "[PackFileBases]\r\n"
         "check_files=true\r\n"
         "remove_missing=false\r\n";
}

}  // namespace

bool InitFileProcesses(InitContext& ctx) {
  UseTreeConfig(ctx);
  const std::string scratch = ctx.Root + "temputil/sample/";
  bool ok = MakePath(scratch) && SampleBase(ctx, scratch) &&
            SampleNodelists(ctx, scratch) &&
            WriteNewFile(ctx.Root + "filebone.na",
                         "; File echoes of the sample network\r\n"
                         "Area NODELIST  0 ! Weekly nodelist\r\n"
                         "Area PC/UTILS  0 ! Utilities for the PC\r\n"
                         "Area SAMPLE    0 ! Kelvo sample files\r\n") &&
            AppendIni(ctx, Settings(ctx));
  CleanDirectory(scratch);
  (void)CurrentEnv()->RemoveDir(scratch);  // a scratch directory that stays is only space
  return ok;
}

}  // namespace kelvo::data_tool
