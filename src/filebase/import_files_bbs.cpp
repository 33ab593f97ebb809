// Import_FILES.BBS: reads the FILES.BBS list in the directory of every file
// base and lists every file it names, with the description it gives;
// optionally updates the entries of files whose size has changed.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/dates.h"
#include "common/file_buffer.h"
#include "common/paths.h"
#include "common/strings.h"
#include "common/text_reader.h"
#include "data/file_base.h"
#include "data/file_list.h"
#include "data/system_config.h"
#include "filebase/file_base_walk.h"
#include "platform/disk_names.h"
#include "runner/globals.h"
#include "runner/ini_reader.h"
#include "filebase/file_processes.h"
#include "runner/status.h"

namespace kelvo {

namespace {

constexpr const char* kSection = "Import_FILES.BBS";
constexpr size_t kDescWidth = 50;
constexpr size_t kMaxPendingLines = 99;

struct TFilesBbsSettings {
  std::string ListName = "files.bbs";
  bool UpdateFiles = false;
  bool DeleteAfter = false;
  int32_t DescFirst = 0;
  int32_t DescStart = 14;
  char DescChar = ' ';
  std::string Uploader = "Pelmar BBS";
  size_t MaxLines = kMaxPendingLines;
};

TFilesBbsSettings ReadSettings() {
  TFilesBbsSettings s;
  if (IniFile) {
    s.ListName = IniFile->ReadString(kSection, "filesbbs", s.ListName);
    s.UpdateFiles = IniFile->ReadBoolean(kSection, "update_files", false);
    s.DeleteAfter = IniFile->ReadBoolean(kSection, "delete_after", false);
    s.DescFirst = IniFile->ReadInteger(kSection, "desc_first", 0);
    s.DescStart = IniFile->ReadInteger(kSection, "desc_start", 14);
    const std::string mark = IniFile->ReadString(kSection, "desc_char", " ");
    s.DescChar = mark.empty() ? ' ' : mark[0];
    s.Uploader = IniFile->ReadString(kSection, "uploader_name", s.Uploader);
  }
  if (Config.MaxDescLines < s.MaxLines) s.MaxLines = Config.MaxDescLines;
  return s;
}

std::string DescText(std::string_view line, int64_t from) {
  return Copy(StripBoth(Copy(line, from, kMaxShortString)), 1, kDescWidth);
}

// The file being collected from a name line and its continuation lines.
struct TPendingFile {
  bool Active = false;
  std::string Refused;  // the name as listed, when it is not a plain file name
  std::string Path;
  int64_t Size = 0;
  std::vector<std::string> Lines;
};

// One base's listing, open while its list is read.
class TFilesBbsImport {
 public:
  TFilesBbsImport(const TFileBaseRec& base, const TFilesBbsSettings& s, int64_t& counter)
      : Base(base), S(s), Counter(counter), BaseDir(FileBaseDir(base)) {}
  TFilesBbsImport(const TFilesBbsImport&) = delete;
  TFilesBbsImport& operator=(const TFilesBbsImport&) = delete;

  // False when the listing cannot be opened, or a torn tail that an add cut
  // off left cannot be mended (logged).
  bool Open() {
    const TResult mended = MendListingTail(Base);
    if (!mended) {
      WriteLog(1, '!', "Cannot mend the listing of " + StripPipe(Base.Name.Str()) + " (error " +
                           IntToStr(mended.Code()) + ")");
      Ok = false;
      return false;
    }
    // The names of the list are looked up in one read of the directory,
    // whatever their case (a list written on DOS names "TOOL.ZIP" for the
    // disk's "tool.zip").
    Files.Read(BaseDir);
    return OpenBuffered(Dir, FileBaseListName(Base, ".dir"), 16384, sizeof(TFileListRec),
                        bmOpenCreate, kShareFull) &&
           OpenBuffered(Des, FileBaseListName(Base, ".des"), 8192, 1, bmOpenCreate, kShareFull);
  }
  bool Failed() const { return !Ok; }

  void Line(const std::string& line) {
    if (StripBoth(line).empty()) return;
    const bool continuation =
        line[0] == ' ' || (S.DescStart == 1 && line[0] == S.DescChar);
    if (continuation) {
      Continue(line);
    } else {
      Flush();
      Begin(line);
    }
  }

  // Adds the pending file; closes the listing. False when a write failed:
  // the add it failed in is cut back then, and none follows it.
  bool Finish() {
    Flush();
    bool ok = Ok;
    ok = Dir->Close() && ok;
    ok = Des->Close() && ok;
    // A tail that stays is cut by the next append (MendListingTail).
    if (!ok && HaveBefore && !CutListingBack(Base, Before))
      WriteLog(1, '!', "Cannot cut the listing of " + StripPipe(Base.Name.Str()) + " back");
    return ok;
  }

 private:
  void Begin(const std::string& line) {
    const std::string name = StripBoth(WordGet(1, line));
    Pending = TPendingFile();
    Pending.Active = true;
    const std::string& dir = BaseDir;
    Pending.Path = dir + name;
    // Only a plain name is looked up: a list must not make the base list a
    // file from outside its directory.
    if (IsPlainFileName(name)) {
      std::string on_disk;
      std::vector<std::string> spellings;
      NameMatch match = Files.Find(name, &on_disk, &spellings);
      // A name too long for the listing is kept under one that fits (a run
      // before may have renamed the file so).
      const std::string listed = ListedFileName(name);
      if (match == NameMatch::kMissing && listed != name) match = Files.Find(listed, &on_disk, &spellings);
      if (match == NameMatch::kAmbiguous) NoteAmbiguousName(Pending.Path, spellings);
      if (match == NameMatch::kExact || match == NameMatch::kOtherCase) Pending.Path = dir + on_disk;
      Pending.Size = FileSizeOf(Pending.Path);
    } else {
      Pending.Refused = name;
    }
    if (S.DescFirst == -1) return;
    if (S.DescFirst == 0) {
      const size_t second = WordPos(2, line);
      Pending.Lines.push_back(second ? DescText(line, static_cast<int64_t>(second)) : "");
    } else {
      Pending.Lines.push_back(DescText(line, S.DescFirst));
    }
  }

  void Continue(const std::string& line) {
    if (!Pending.Active) return;
    if (Copy(line, S.DescStart, 1) != std::string(1, S.DescChar)) return;
    if (Pending.Lines.size() >= S.MaxLines) return;
    Pending.Lines.push_back(DescText(line, static_cast<int64_t>(S.DescStart) + 1));
  }

  void Flush() {
    if (!Pending.Active) return;
    Pending.Active = false;
    // After a failed write (a full disk) nothing more goes in: the next
    // run adds the rest.
    if (!Ok) return;
    if (!Pending.Refused.empty()) {
      WriteLog(3, '!', "\"" + Pending.Refused + "\" is not a plain file name; not listed");
      return;
    }
    if (Pending.Size == 0) {
      WriteLog(3, '!', Pending.Path + " does not exist");
      return;
    }
    std::string name = JustFile(Pending.Path);
    if (ListedFileName(name) != name) {
      const std::string listed = KeepUnderListedName(BaseDir, name);
      if (listed.empty()) {
        WriteLog(1, '!', "Cannot rename " + Pending.Path + " to " + ListedFileName(name) + "; not listed");
        return;
      }
      name = listed;
    }
    // What the listing holds before this file: a failed add is cut back to
    // it, so that it is whole or absent.
    Before = {Dir->Size(), Des->Size(), FileSizeOf(FileBaseListName(Base, ".dfx"))};
    HaveBefore = true;
    if (S.UpdateFiles) {
      if (UpdateListed(name)) return;
    } else {
      const TFound listed = LookupDupeFile(Base, name, false);
      if (listed == TFound::kFailed) {
        // Unread, every file would look new and be listed again.
        WriteLog(1, '!', "Cannot read " + FileBaseListName(Base, ".dfx") + " (error " +
                             IntToStr(LastFileError) + ")");
        Ok = false;
        return;
      }
      if (listed == TFound::kFound) return;
    }
    TFileListRec entry{};
    entry.FileName = name;
    entry.Size = static_cast<int32_t>(Pending.Size);
    entry.DateTime = CurrentPackedTime();
    entry.Uploader = S.Uploader;
    // Made before the first entry, so that the checks of a later run read
    // on past its end when a kill cut the entry's value off.
    if (!MadeDfx) Ok = MakeDfx(Base) && Ok;
    MadeDfx = true;
    AppendLines(entry);
    const int64_t at = Dir->Size() / static_cast<int64_t>(sizeof entry);
    Ok = Dir->Seek(Dir->Size()) && Ok;
    Ok = Dir->WriteRecord(&entry) && Ok;
    // The description and the entry are on disk before the entry's ".dfx"
    // value: a value without its entry would make a later run take the
    // file for one listed already, and never list it. (An entry without
    // its value is found by the checks that read on past the ".dfx".)
    const bool written = Des->Flush() && Dir->Flush();
    Ok = written && Ok;
    // At the entry's own place: one whose value a kill cut off leaves a
    // gap, which this write fills from the ".dir".
    if (written) Ok = WriteDfxEntry(Base, at, name) && Ok;
    if (Ok) Counter++;
  }

  // An entry that lists name already is updated when the size differs;
  // false when there is none.
  bool UpdateListed(const std::string& name) {
    TFileListRec entry;
    if (!Dir->Seek(0)) return false;
    while (Dir->ReadRecord(&entry)) {
      if (!SameText(entry.FileName.Str(), name)) continue;
      if (entry.Size != Pending.Size) {
        const int64_t at = Dir->Position() - static_cast<int64_t>(sizeof entry);
        entry.Size = static_cast<int32_t>(Pending.Size);
        entry.DateTime = CurrentPackedTime();
        AppendLines(entry);
        Ok = Dir->Seek(at) && Ok;
        Ok = Dir->WriteRecord(&entry) && Ok;
        // The new lines are on disk before the entry that points at them.
        Ok = Des->Flush() && Dir->Flush() && Ok;
        if (Ok) Counter++;
      }
      return true;
    }
    return false;
  }

  void AppendLines(TFileListRec& entry) {
    entry.DescPtr = static_cast<uint32_t>(Des->Size());
    entry.DescLines = static_cast<uint8_t>(Pending.Lines.size());
    Ok = Des->Seek(entry.DescPtr) && Ok;
    Ok = WriteDescLines(*Des, Pending.Lines) && Ok;
  }

  const TFileBaseRec& Base;
  const TFilesBbsSettings& S;
  int64_t& Counter;
  const std::string BaseDir;
  std::unique_ptr<TFileBuffer> Dir, Des;
  DirIndex Files;
  TPendingFile Pending;
  TListingSizes Before;
  bool HaveBefore = false;
  bool MadeDfx = false;
  bool Ok = true;
};

// Imports the list of one base; false when its listing could not be
// written whole.
bool ImportBase(const TFileBaseRec& base, const TFilesBbsSettings& s, int64_t& counter) {
  if (base.FileName.Empty()) {
    WriteLog(1, '!', "No filename set for base: " + base.Name.Str());
    return true;
  }
  const std::string dir = FileBaseDir(base);
  if (!DirExists(dir)) {
    WriteLog(1, '!', "Path does not exist: " + base.Path.Str());
    return true;
  }
  ProcessResult(StripPipe(base.Name.Str()), false);
  const std::string list_name = FindFileCaseless(dir + s.ListName);
  TTextReader list(8192);
  if (!list.Open(list_name)) return true;
  TFilesBbsImport import(base, s, counter);
  if (!import.Open()) return !import.Failed();
  std::string line;
  while (list.ReadLine(&line)) import.Line(line);
  list.Close();
  const bool ok = import.Finish();
  if (!ok) WriteLog(1, '!', "Cannot write the listing of " + StripPipe(base.Name.Str()));
  if (s.DeleteAfter && ok && !DeleteFile(list_name))
    WriteLog(1, '!', "Cannot delete " + list_name + "; the next import lists its files again");
  return ok;
}

}  // namespace

void Import_FILES_BBS() {
  ProcessName("Import FILES.BBS", true);
  ProcessStatus(psWorking, false);
  const TFilesBbsSettings settings = ReadSettings();

  int64_t counter = 0;
  bool ok = true;
  if (ForEachFileBase(4096, TBaseDisplay::kQuiet, [&](const TFileBaseRec& base) {
        ok = ImportBase(base, settings, counter) && ok;
      }) == TListRead::kFailed) {
    ok = false;
  }
  ProcessResult("Imported |15" + IntToStr(counter) + " |07file(s)", true);
  ProcessStatus(ok ? psDone : psWarning, true);
}

}  // namespace kelvo
