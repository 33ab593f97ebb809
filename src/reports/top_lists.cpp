// GenerateTopLists: up to five ordered lists of the BBS's users (callers,
// posters, downloaders, uploaders, post/call ratio), each written by filling
// a template. Only the best 99 users of a list are kept.
#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "common/file_access.h"
#include "common/file_buffer.h"
#include "common/halt.h"
#include "common/paths.h"
#include "common/strings.h"
#include "data/user.h"
#include "reports/quick_sort.h"
#include "reports/top_list_template.h"
#include "runner/globals.h"
#include "runner/ini_reader.h"
#include "reports/report_processes.h"
#include "runner/status.h"
#include "runner/status_bar.h"

namespace kelvo {
namespace {

constexpr const char* kSection = "GenerateTopLists";
constexpr uint16_t kListSize = 99;
constexpr int32_t kUsersBuffer = 16384;
constexpr int32_t kTextBuffer = 4096;

struct TTopListKind {
  const char* Switch;
  const char* Suffix;  // of the per-list keys: "top" + suffix + name
  const char* Title;
  int64_t (*Value)(const TUserRec& user);
};

int64_t PostCallRatio(const TUserRec& user) {
  if (user.Calls <= 0) return 0;
  // Rounded to the nearest integer, halves to even (the default rounding).
  return static_cast<int64_t>(
      std::nearbyint(static_cast<double>(user.Posts) / user.Calls * 100.0));
}

const TTopListKind kKinds[5] = {
    {"top_call", "_call_", "Top Callers", [](const TUserRec& u) -> int64_t { return u.Calls; }},
    {"top_post", "_post_", "Top Posts", [](const TUserRec& u) -> int64_t { return u.Posts; }},
    {"top_dl", "_dl_", "Top Downloaders",
     [](const TUserRec& u) -> int64_t { return u.Downloads; }},
    {"top_ul", "_ul_", "Top Uploaders", [](const TUserRec& u) -> int64_t { return u.Uploads; }},
    {"top_pcr", "_pcr_", "Top Post/Call Ratio", PostCallRatio},
};

std::string ReadKey(const std::string& key, const std::string& def) {
  return IniFile ? IniFile->ReadString(kSection, key, def) : def;
}

int32_t ReadKeyInteger(const std::string& key, int32_t def) {
  return IniFile ? IniFile->ReadInteger(kSection, key, def) : def;
}

// The exclusion file's names, trimmed and upper-cased; empty when there is
// no such file. Lines that are empty or begin with ";" are comments; a line
// ends at CR LF, LF or a lone CR and keeps at most 255 characters.
std::set<std::string> ReadExclusions(const std::string& name) {
  std::set<std::string> names;
  TFileBuffer text(kTextBuffer);
  if (!FileExist(name) || !text.Open(name, 1, bmOpen, kShareFull)) return names;
  auto take = [&names](std::string& line) {
    line = UpperCase(StripBoth(line, ' '));
    if (!line.empty() && line[0] != ';') names.insert(line);
    line.clear();
  };
  std::string line;
  while (!text.Eof()) {
    const char c = static_cast<char>(text.ReadChar());
    if (c == '\r' || c == '\n') {
      take(line);
    } else if (line.size() < kMaxShortString) {
      line.push_back(c);
    }
  }
  take(line);
  (void)text.Close();  // read only: nothing to write out
  return names;
}

bool Excluded(const std::set<std::string>& names, const TUserRec& user) {
  return names.count(UpperCase(user.Name.Str())) != 0 ||
         names.count(UpperCase(user.AltName.Str())) != 0;
}

// Writes one list through its template; false when it was not written.
bool WriteList(const TTopListKind& kind, TFileBuffer& users, const TQuickSort& sorter) {
  const std::string prefix = std::string("top") + kind.Suffix;
  TTopListFill fill;
  const std::string template_name = FindFileCaseless(ReadKey(prefix + "template", "template.txt"));
  const std::string output_name = FindFileCaseless(ReadKey(prefix + "output", "top.asc"));
  fill.Desc = ReadKey(prefix + "desc", "None");
  fill.NameLen = static_cast<uint8_t>(ReadKeyInteger(prefix + "namelen", 30));
  fill.DataLen = static_cast<uint8_t>(ReadKeyInteger(prefix + "datalen", 10));
  if (!FileExist(template_name)) {
    ProcessResult("Template not found", true);
    return false;
  }
  // Writing the list over its own template would destroy the template.
  if (SameFile(template_name, output_name)) {
    WriteLog(1, '!', "  Output " + output_name + " is the template itself; list not written");
    return false;
  }
  const std::string no_user = ReadKey("no_user", "No one");
  // Positions past the list show an empty account of that name (cut to
  // the capacity of a name, as the record holds it) and values of 0.
  TUserRec empty{};
  empty.Name.Assign(no_user);
  fill.UserAt = [&](int position) {
    TUserRec user;
    if (position >= 1 && position <= sorter.Count() &&
        users.SeekRecord(sorter.Entry(static_cast<uint16_t>(position)).Data - 1) &&
        users.ReadRecord(&user)) {
      return TTopListUser{user.Name.Str(), kind.Value(user)};
    }
    return TTopListUser{empty.Name.Str(), 0};
  };
  // A template or output that cannot be opened or written is an I/O error
  // like any other plain file operation: it ends the run.
  const int rc = FillTopListTemplate(template_name, output_name, fill);
  if (rc != kIoOk) WriteLog(1, '!', "  Cannot write " + output_name + " (error " + IntToStr(rc) + ")");
  CheckIo(rc);
  return true;
}

// Makes one list; true when it was written. A missing "users.dat" skips the
// list; one that is there but cannot be opened (a permission refused)
// sets *unreadable and is logged with its name and the code.
bool MakeList(const TTopListKind& kind, bool* unreadable) {
  ProcessResult(kind.Title, false);
  const std::set<std::string> excluded = ReadExclusions(FindFileCaseless(ReadKey("exclude_list", "exclude.txt")));
  const uint8_t direction = ReadKeyInteger("sort_top", 1) == 1 ? 1 : 0;
  if (ProcessBar) ProcessBar->Reset();
  TQuickSort sorter;

  TFileBuffer users(kUsersBuffer);
  // Only read: a "users.dat" that this user may not write serves as well.
  if (!users.Open(UsersFileName(), sizeof(TUserRec), bmOpen, kShareReadOnly)) {
    if (LastFileError != kIoFileNotFound) {
      WriteLog(1, '!', "  Cannot open " + UsersFileName() + " (error " +
                           IntToStr(LastFileError) + "); " + kind.Title + " not written");
      *unreadable = true;
    }
    return false;
  }
  const int64_t total = users.RecordCount();
  TUserRec user;
  for (int64_t n = 1; n <= total && users.ReadRecord(&user); ++n) {
    if (user.UserFlags & (ufDeleted | ufNoTopList)) continue;
    ProcessProgress(n, total);
    if (Excluded(excluded, user)) continue;
    const std::string key = PadLeft(IntToStr(kind.Value(user)), 10, '0');
    sorter.AddTop(key, n, kListSize, direction);
  }
  sorter.Sort(1, sorter.Count(), direction);

  const bool written = WriteList(kind, users, sorter);
  (void)users.Close();  // read only: nothing to write out
  ProcessProgress(100, 100);
  return written;
}

}  // namespace

void GenerateTopLists() {
  ProcessName("Generating Top Lists", true);
  ProcessStatus(psWorking, false);
  int created = 0;
  bool unreadable = false;
  for (const TTopListKind& kind : kKinds) {
    if (ReadKey(kind.Switch, "0") == "1" && MakeList(kind, &unreadable)) ++created;
  }
  ProcessResult("Created |15" + IntToStr(created) + " |07list(s)", true);
  ProcessStatus(unreadable ? psWarning : psDone, true);
}

}  // namespace kelvo
