// Import_FILEBONE.NA: creates a file base, with a directory of its own under
// a root directory, for every file echo of a network's list that the system
// does not have yet.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/paths.h"
#include "common/strings.h"
#include "common/text_reader.h"
#include "data/file_base.h"
#include "data/system_config.h"
#include "runner/globals.h"
#include "runner/ini_reader.h"
#include "filebase/file_processes.h"
#include "runner/status.h"

namespace kelvo {

namespace {

constexpr const char* kSection = "Import_FILEBONE.NA";
constexpr size_t kPathCapacity = 80;

struct TFileboneSettings {
  std::string ListName = "filebone.na";
  std::string RootDir;
  bool LowerCase = true;
  uint8_t NewScan = 1;
  std::string DispFile, Template = "ansiflst";
  std::string AcsList, AcsFtp, AcsDownload, AcsUpload, AcsHatch, AcsSysop = "s255";
  bool FreeFiles = false;
  bool ShowUploader = true;
  // The system address the bases speak for: without one, FileFix offers
  // them to no node and nothing can be linked to them.
  uint8_t NetAddrIndex = 1;
};

TFileboneSettings ReadSettings() {
  TFileboneSettings s;
  if (!IniFile) return s;
  auto get = [](const char* key, const std::string& def) {
    return IniFile->ReadString(kSection, key, def);
  };
  s.ListName = IniFile->ReadFileName(kSection, "filename", s.ListName);
  s.RootDir = IniFile->ReadFileName(kSection, "root_dir", "");
  s.LowerCase = get("lowercase_filename", "1") == "1";
  s.NewScan = static_cast<uint8_t>(StrToInt(get("new_scan", "1")));
  s.DispFile = get("dispfile", "");
  s.Template = get("template", s.Template);
  s.AcsList = get("acs_list", "");
  s.AcsFtp = get("acs_ftp", "");
  s.AcsDownload = get("acs_download", "");
  s.AcsUpload = get("acs_upload", "");
  s.AcsHatch = get("acs_hatch", "");
  s.AcsSysop = get("acs_sysop", s.AcsSysop);
  s.FreeFiles = get("free_files", "0") == "1";
  s.ShowUploader = get("show_uploader", "1") == "1";
  if (uint8_t slot = AddressSlotOfText(get("netaddress", ""))) s.NetAddrIndex = slot;
  return s;
}

// A tag that would put the base's directory outside the root: one with a
// drive, a leading separator, or a part made of dots only (and no tag).
bool UnsafeTag(std::string_view tag) {
  if (tag.empty() || tag.find(':') != std::string_view::npos || IsPathSep(tag[0])) return true;
  size_t start = 0;
  while (start <= tag.size()) {
    size_t end = start;
    while (end < tag.size() && !IsPathSep(tag[end])) ++end;
    std::string_view part = tag.substr(start, end - start);
    if (part == "." || part == "..") return true;
    start = end + 1;
  }
  return false;
}

// The base's FileName: the tag with its separators turned into "_", so that
// the listing files stay in the data directory.
std::string FileNameOfTag(const std::string& tag) {
  std::string name = Copy(tag, 1, 40);
  for (char& c : name) {
    if (IsPathSep(c)) c = '_';
  }
  return name;
}

TFileBaseRec NewBase(const TFileboneSettings& s, const std::string& tag, const std::string& desc,
                     const std::string& path, int32_t index) {
  TFileBaseRec rec{};
  rec.Index = static_cast<uint16_t>(index);
  rec.NetAddrIndex = s.NetAddrIndex;
  rec.Name = desc;
  rec.FtpName = ReplaceAll(desc, " ", "_");
  rec.FileName = FileNameOfTag(tag);
  rec.EchoTag = UpperCase(tag);
  rec.Path = path;
  rec.NewScan = s.NewScan;
  rec.DispFile = s.DispFile;
  rec.Template = s.Template;
  rec.AcsList = s.AcsList;
  rec.AcsFtp = s.AcsFtp;
  rec.AcsDownload = s.AcsDownload;
  rec.AcsUpload = s.AcsUpload;
  rec.AcsHatch = s.AcsHatch;
  rec.AcsSysop = s.AcsSysop;
  if (s.FreeFiles) rec.Flags |= fbfFreeFiles;
  if (s.ShowUploader) rec.Flags |= fbfShowUploader;
  return rec;
}

}  // namespace

void Import_FILEBONE_NA() {
  ProcessName("Import FILEBONE.NA", true);
  ProcessStatus(psWorking, false);
  const TFileboneSettings s = ReadSettings();

  TTextReader list(2048);
  if (!list.Open(s.ListName)) {
    ProcessResult("Cannot find NA file", true);
    ProcessStatus(psWarning, true);
    return;
  }
  const std::string root = DirSlash(s.RootDir);
  if (root.empty() || (root.size() == 1 && IsPathSep(root[0]))) {
    ProcessResult("No root directory", true);
    ProcessStatus(psFatal, true);
    return;
  }
  if (!DirExists(root)) {
    ProcessResult("Root directory does not exist", true);
    ProcessStatus(psFatal, true);
    return;
  }

  int64_t created = 0;
  bool ok = true;
  std::string line;
  while (list.ReadLine(&line)) {
    line = ReplaceAll(StripBoth(line), "\t", " ");
    if (UpperCase(WordGet(1, line)) != "AREA" || WordGet(4, line).find('!') == std::string::npos) {
      continue;
    }
    const size_t fifth = WordPos(5, line);
    const std::string desc =
        StripLow(StripBoth(fifth ? Copy(line, static_cast<int64_t>(fifth), kMaxShortString) : ""));
    std::string tag = StripLow(WordGet(2, line));
    ProcessResult(desc, false);
    if (UnsafeTag(tag)) continue;
    if (s.LowerCase) tag = LowerCase(tag);
    // Looked up by the name the base will get, which is what a base made by
    // an earlier run holds. A list that cannot be read would make every
    // base look new: the rest waits for the next run.
    const TFound named = LookupFileBaseFileName(FileNameOfTag(tag));
    const int32_t index = named == TFound::kNone ? NextFileBaseIndex() : 0;
    if (named == TFound::kFailed || index < 0) {
      WriteLog(1, '!', "Cannot read " + FileBasesFileName() + " (error " +
                           IntToStr(LastFileError) + ")");
      ok = false;
      break;
    }
    if (named == TFound::kFound) continue;
    // The directory, with "\" taken as a separator as the list's authors
    // mean it; a path cut to fit its field would point somewhere else.
    const std::string path = root + ReplaceAll(tag, "\\", "/") + "/";
    if (path.size() > kPathCapacity) {
      WriteLog(2, '!', "Path too long for area " + tag + ": " + path);
      continue;
    }
    TFileBaseRec rec = NewBase(s, tag, desc, path, index);
    if (!MakePath(path)) {
      WriteLog(1, '!', "Cannot create " + path + " for file base " + tag);
      ok = false;
      continue;
    }
    if (!AppendFileBase(rec)) {
      WriteLog(1, '!', "Cannot add file base " + tag);
      ok = false;
      continue;
    }
    created++;
  }
  list.Close();
  ProcessResult("Created |15" + IntToStr(created) + " |07base(s)", true);
  ProcessStatus(ok ? psDone : psWarning, true);
}

}  // namespace kelvo
