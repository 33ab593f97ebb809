// GenerateAllFiles: one plain text list of every listed file of every file
// base, base by base, with size, date and description, and totals.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/dates.h"
#include "common/file_buffer.h"
#include "common/paths.h"
#include "common/strings.h"
#include "data/file_base.h"
#include "data/file_list.h"
#include "filebase/file_base_walk.h"
#include "runner/globals.h"
#include "runner/ini_reader.h"
#include "filebase/file_processes.h"
#include "runner/status.h"

namespace kelvo {

namespace {

constexpr const char* kSection = "GenerateAllFiles";
constexpr size_t kDescWidth = 50;
const std::string kRule(79, '-');
const std::string kDescIndent(27, ' ');

// The underline is as wide as the name once every "|" with at least two
// characters after it is taken out together with those two (a "|" among the
// last two characters counts as a character).
size_t UnderlineWidth(std::string_view name) {
  size_t width = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '|' && i + 2 < name.size()) {
      i += 2;
    } else {
      ++width;
    }
  }
  return width;
}

// The list file: lines with CR LF, and whether every write went through.
// It is written beside the list and put in its place only when whole, so
// that a run that is killed or meets a full disk leaves the last list.
class TListWriter {
 public:
  TListWriter() : Buffer(4096) {}
  TListWriter(const TListWriter&) = delete;
  TListWriter& operator=(const TListWriter&) = delete;
  // A list that was given up: its scratch file goes (one that stays is
  // written over by the next run).
  ~TListWriter() {
    if (Buffer.Opened()) (void)Buffer.Close();
    if (!Name.empty() && FileExist(Name + ".tmp")) (void)DeleteFile(Name + ".tmp");
  }

  bool Create(const std::string& name) {
    Name = name;
    return Buffer.Open(name + ".tmp", 1, bmCreate, kShareFull);
  }
  void Line(const std::string& text) {
    std::string bytes = text + "\r\n";
    Ok = Buffer.WriteBlock(bytes.data(), static_cast<int32_t>(bytes.size())) && Ok;
  }
  // The list in its place; false (the last list kept) when not every line
  // was written.
  bool Close() {
    Ok = Buffer.Close() && Ok;
    Ok = Ok && RenameFile(Name + ".tmp", Name);
    return Ok;
  }

 private:
  TFileBuffer Buffer;
  std::string Name;
  bool Ok = true;
};

struct TTotals {
  int64_t Bases = 0;
  int64_t Files = 0;
  int64_t KBytes = 0;
};

// The listing could not be opened because it is not there.
bool Missing() { return LastFileError == kIoFileNotFound || LastFileError == kIoPathNotFound; }

// Lists one base; a base without listing files is left out. False (logged)
// when they are there but cannot be read: the list would lack the base.
bool ListBase(const TFileBaseRec& base, TListWriter& list, TTotals& totals) {
  std::unique_ptr<TFileBuffer> dir, des;
  if (!OpenBuffered(dir, FileBaseListName(base, ".dir"), 16384, sizeof(TFileListRec), bmOpen,
                    kShareFull)) {
    if (Missing()) return true;
    WriteLog(1, '!', "Cannot read " + FileBaseListName(base, ".dir") + " (error " +
                         IntToStr(LastFileError) + ")");
    return false;
  }
  if (!OpenBuffered(des, FileBaseListName(base, ".des"), 4096, 1, bmOpen, kShareFull)) {
    (void)dir->Close();  // read only: nothing to write out
    if (Missing()) return true;
    WriteLog(1, '!', "Cannot read " + FileBaseListName(base, ".des") + " (error " +
                         IntToStr(LastFileError) + ")");
    return false;
  }
  const std::string name = base.Name.Str();
  int64_t files = 0, kbytes = 0;
  TFileListRec entry;
  std::vector<std::string> lines;
  while (dir->ReadRecord(&entry)) {
    if (entry.Flags & flfDeleted) continue;
    if (files == 0) {
      totals.Bases++;
      list.Line("");
      list.Line(StripPipe(name));
      list.Line(std::string(UnderlineWidth(name), '='));
      list.Line("");
      list.Line("Filename   Size    Date    Description");
      list.Line(kRule);
    }
    files++;
    kbytes += entry.Size / 1024;
    list.Line(entry.FileName.Str());
    std::string info = "    " + PadLeft(IntToCommaStr(entry.Size), 11) + "  " +
                       PackedDateText(entry.DateTime, 1) + "  ";
    ReadDescLines(*des, entry.DescPtr, entry.DescLines, &lines);
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string text = Copy(StripPipe(lines[i]), 1, kDescWidth);
      if (i == 0) {
        info += text;
      } else {
        if (i == 1) list.Line(info);
        list.Line(kDescIndent + text);
      }
    }
    if (lines.size() <= 1) list.Line(info);
  }
  (void)dir->Close();  // read only: nothing to write out
  (void)des->Close();  // read only: nothing to write out
  if (files == 0) return true;
  list.Line(kRule);
  list.Line("Total files: " + IntToCommaStr(files) + " (" + IntToCommaStr(kbytes >> 10) + "mb)");
  totals.Files += files;
  totals.KBytes += kbytes;
  return true;
}

}  // namespace

void GenerateAllFiles() {
  ProcessName("Generating AllFiles List", true);
  ProcessStatus(psWorking, false);
  const std::string list_name =
      IniFile ? IniFile->ReadFileName(kSection, "filename", "allfiles.txt") : "allfiles.txt";

  TListWriter list;
  if (!list.Create(list_name)) {
    ProcessResult("Cannot create output file", true);
    ProcessStatus(psWarning, true);
    return;
  }
  TTotals totals;
  bool read = true;
  if (ForEachFileBase(8192, TBaseDisplay::kQuiet, [&](const TFileBaseRec& base) {
        read = read && ListBase(base, list, totals);
      }) != TListRead::kRead) {
    // The last list stays: one without the bases is no list of them.
    ProcessResult("Cannot open fbases.dat", true);
    ProcessStatus(psWarning, true);
    return;
  }
  if (!read) {
    ProcessResult("Cannot read a listing; the last list is kept", true);
    ProcessStatus(psWarning, true);
    return;
  }

  if (totals.Files > 0) {
    list.Line("");
    list.Line("* Total bases: " + IntToCommaStr(totals.Bases));
    list.Line("* Total files: " + IntToCommaStr(totals.Files));
    list.Line("* Total  size: " + IntToCommaStr(totals.KBytes >> 10) + "mb");
  }
  if (!list.Close()) {
    // A list cut short by a full disk is not a list: say so.
    WriteLog(1, '!', "Cannot write " + list_name);
    ProcessResult("Cannot write output file", true);
    ProcessStatus(psWarning, true);
    return;
  }
  ProcessResult("Added |15" + IntToStr(totals.Files) + " |07file(s)", true);
  ProcessStatus(psDone, true);
}

}  // namespace kelvo
