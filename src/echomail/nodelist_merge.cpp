#include "echomail/nodelist_merge.h"

#include <memory>
#include <string>
#include <vector>

#include "common/dates.h"
#include "common/file_buffer.h"
#include "common/paths.h"
#include "common/strings.h"
#include "common/text_reader.h"
#include "data/archive.h"
#include "data/archiver.h"
#include "data/data_files.h"
#include "platform/env.h"
#include "runner/globals.h"
#include "runner/ini_reader.h"
#include "echomail/echo_processes.h"
#include "runner/status.h"

namespace kelvo {

namespace {

constexpr const char* kSection = "MergeNodeLists";
constexpr const char* kMergedName = "nodelist.txt";
constexpr const char* kBuildName = "nodelist.$$$";
const std::string kQuote = "\"";

// The day number of an extension made of digits only; 0 otherwise.
int64_t DayNumber(const std::string& digits) {
  if (digits.empty() || digits.size() > 9) return 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
  }
  return StrToInt(digits);
}

// The archive type of an archived issue's extension (a letter and a day
// number); empty when the extension is not one.
std::string ArchivedIssueType(const std::string& ext) {
  if (ext.size() < 2 || DayNumber(ext.substr(1)) <= 0) return "";
  switch (UpCase(ext[0])) {
    case 'A': return "ARJ";
    case 'L': return "LZH";
    case 'R': return "RAR";
    case 'Z': return "ZIP";
    default: return "";
  }
}

// The entries of mask + ".*" that are not directories, in name order. The
// base name is matched without regard to case, as the mailers that store
// the files do not agree on it.
std::vector<DirEntry> IssueFiles(const std::string& mask) {
  const std::string stem = JustFile(mask) + ".";
  std::vector<DirEntry> found;
  for (const DirEntry& e : ListDirectory(JustPath(mask))) {
    if (e.is_dir || e.name.size() < stem.size()) continue;
    if (!SameText(e.name.substr(0, stem.size()), stem)) continue;
    found.push_back(e);
  }
  return found;
}

int IssueYear(const TNodelistEntry& e) { return e.Year != 0 ? e.Year : UnpackDateTime(e.Time).Year; }

// The year of the date in an issue's header line, as in ";A FidoNet
// Nodelist for Friday, January 2, 2026 -- Day number 002 : 12345": the
// last number of four digits before the day number. 0 without such a line.
int HeaderYear(const std::string& path, bool member) {
  TTextReader in(512);
  if (member ? !in.OpenNoFollow(path) : !in.Open(path)) return 0;
  std::string line;
  bool read = in.ReadLine(&line);
  in.Close();
  size_t day = UpperCase(line).find("DAY NUMBER");
  if (!read || line.compare(0, 2, ";A") != 0 || day == std::string::npos) return 0;
  int year = 0;
  for (size_t at = 0; at < day;) {
    size_t end = at;
    while (end < day && line[end] >= '0' && line[end] <= '9') ++end;
    if (end - at == 4) year = static_cast<int>(StrToInt(line.substr(at, 4)));
    at = end == at ? at + 1 : end;
  }
  return year >= 1980 && year <= 2107 ? year : 0;
}

std::string YearText(const TNodelistEntry& e) { return IntToStr(IssueYear(e)); }

}  // namespace

int CompareNodelists(const TNodelistEntry& a, const TNodelistEntry& b) {
  WriteLog(3, '+', "   Compare " + a.Name + " " + YearText(a) + " / " + b.Name + " " + YearText(b));
  const int64_t da = DayNumber(JustExt(a.Name)), db = DayNumber(JustExt(b.Name));
  const int ya = IssueYear(a), yb = IssueYear(b);
  int which = 1;
  if (da >= db) which = ya < yb ? 2 : 1;
  if (db >= da) which = yb < ya ? 1 : 2;
  WriteLog(3, '+', "      Result " + IntToStr(which));
  return which;
}

bool FindNewestNodelist(TNodelistEntry& best, const std::string& mask, bool members_only) {
  WriteLog(3, '+', "   Searching for " + kQuote + mask + ".*" + kQuote);
  best = TNodelistEntry();
  bool found = false;
  const std::string dir = JustPath(mask);
  for (const DirEntry& e : IssueFiles(mask)) {
    WriteLog(3, '+', "   Found " + kQuote + e.name + kQuote);
    if (DayNumber(JustExt(e.name)) <= 0) continue;
    if (members_only && !IsRegularNoLink(dir + e.name)) continue;
    TNodelistEntry entry{e.name, PackDateTime(FileTimeToDateTime(e.mtime)),
                         HeaderYear(dir + e.name, members_only)};
    if (CompareNodelists(entry, best) == 1) best = entry;
    found = true;
  }
  return found;
}

void ExtractNodelists(const std::string& mask) {
  CleanDirectory(TempPath);
  const std::string dir = JustPath(mask);
  for (const DirEntry& e : IssueFiles(mask)) {
    const std::string type = ArchivedIssueType(JustExt(e.name));
    if (type.empty()) continue;
    ProcessResult("Extracting " + e.name, false);
    std::vector<DirEntry> before = ListDirectory(TempPath);
    WriteLog(3, '!', RunArchiver(TempPath, dir + e.name, type, "*", adUnpack));
    // A member is never newer than its archive: a later time is the
    // extraction's (unrar-free gives every member the time it unpacked it).
    for (const DirEntry& m : ListDirectory(TempPath)) {
      bool old = false;
      for (const DirEntry& b : before) old = old || (b.name == m.name && b.mtime == m.mtime);
      if (old || !m.is_regular || m.mtime <= e.mtime) continue;
      // Left with the extraction's time, it would beat a newer plain issue.
      if (CurrentEnv()->SetFileTime(TempPath + m.name, e.mtime) != kIoOk)
        WriteLog(1, '!', "Cannot date " + m.name + " of " + e.name + " by its archive");
    }
  }
}

bool AppendNodelist(const std::string& source, const std::string& destination,
                    const TNodelistFilter& filter, bool member) {
  TTextReader in(8192);
  if (member ? !(IsRegularNoLink(source) && in.OpenNoFollow(source)) : !in.Open(source)) {
    return true;
  }
  // The DOS end-of-file mark ends each issue; copied, it would stand in the
  // middle of the merged list.
  in.EndAtCtrlZ();
  std::unique_ptr<TFileBuffer> out;
  if (!OpenBuffered(out, destination, 8192, 1, bmAppend, kShareFull)) return false;
  bool ok = true;
  std::string line;
  while (in.ReadLine(&line)) {
    if (!line.empty() && line[0] == ';') continue;
    if (filter.StripDown && line.compare(0, 4, "Down") == 0) continue;
    if (filter.StripPrivate && line.compare(0, 3, "Pvt") == 0) continue;
    line += "\r\n";
    ok = out->WriteBlock(line.data(), static_cast<int32_t>(line.size())) && ok;
  }
  in.Close();
  return out->Close() && ok;
}

bool MergeNodelist(const std::string& mask, const std::string& destination,
                   const TNodelistFilter& filter) {
  ExtractNodelists(mask);
  TNodelistEntry plain, unpacked;
  const bool have_plain = FindNewestNodelist(plain, mask, false);
  const bool have_unpacked = FindNewestNodelist(unpacked, TempPath + JustFile(mask), true);
  bool ok = true;
  if (have_plain || have_unpacked) {
    const bool take_plain =
        have_plain && (!have_unpacked || CompareNodelists(plain, unpacked) == 1);
    const std::string source =
        take_plain ? JustPath(mask) + plain.Name : TempPath + unpacked.Name;
    ProcessResult("Merging " + source, false);
    ok = AppendNodelist(source, destination, filter, !take_plain);
  }
  CleanDirectory(TempPath);
  return ok;
}

void MergeNodeLists() {
  ProcessName("Merging Nodelists", true);
  ProcessStatus(psWorking, false);
  const std::string merged = DataFileName(kMergedName);
  const std::string build = DataFileName(kBuildName);
  // The lists are added to what the build file holds: one a stopped run
  // left must go first.
  if (FileExist(build) && !DeleteFile(build)) {
    WriteLog(1, '!', "Cannot delete " + build + ", previous nodelist kept");
    ProcessResult("Cannot delete " + JustFile(build), true);
    ProcessStatus(psWarning, true);
    return;
  }

  TNodelistFilter filter;
  std::vector<std::string> nodefiles;
  if (IniFile) {
    filter.StripDown = IniFile->ReadBoolean(kSection, "strip_down", false);
    filter.StripPrivate = IniFile->ReadBoolean(kSection, "strip_private", false);
    IniFile->SetSequential(true);
    for (;;) {
      std::string value = IniFile->ReadString(kSection, "nodefile", "");
      if (value.empty()) break;
      nodefiles.push_back(FindDirCaseless(value));
    }
    IniFile->SetSequential(false);
  }

  const int64_t total = static_cast<int64_t>(nodefiles.size());
  int64_t n = 0;
  bool ok = true;
  for (const std::string& value : nodefiles) {
    n++;
    ProcessResult("Merging " + JustFile(value), false);
    ProcessProgress(n, total);
    ok = MergeNodelist(value, build, filter) && ok;
  }

  // The new list replaces the old one in one step, and only when it is
  // whole; otherwise the previous list stays as it was.
  if (FileExist(build)) {
    if (!ok) {
      WriteLog(1, '!', "Cannot write " + build + ", previous nodelist kept");
      if (!DeleteFile(build)) WriteLog(1, '!', "Cannot delete " + build + "; the next run does");
    } else if (!RenameFile(build, merged)) {
      WriteLog(1, '!', "Cannot replace " + merged + ", previous nodelist kept");
      if (!DeleteFile(build)) WriteLog(1, '!', "Cannot delete " + build + "; the next run does");
      ok = false;
    }
  }
  ProcessResult("Merged |15" + IntToStr(n) + " |07of |15" + IntToStr(total) + " |07nodelist(s)",
                true);
  ProcessStatus(ok ? psDone : psWarning, true);
}

}  // namespace kelvo
