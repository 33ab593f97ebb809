#include "runner/log_roller.h"

#include <algorithm>
#include <vector>

#include "common/dates.h"
#include "common/paths.h"
#include "common/strings.h"
#include "platform/stop_signals.h"

namespace kelvo {

namespace {

constexpr size_t kMaxExtension = 20;
constexpr const char* kHeaderDateMask = "DDD, NNN DD YYYY";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

TLogRoller::TLogRoller(const std::string& file_name, uint8_t log_level, uint8_t log_type,
                       uint8_t max_files, int32_t max_size_kb)
    : MaxSize(static_cast<int32_t>(static_cast<int64_t>(max_size_kb) * 1024)),
      MaxFiles(max_files),
      LogLevel(log_level),
      LogType(log_type) {
  BaseName = StripExt(file_name);
  std::string ext = JustExt(file_name);
  Extension = ShortStr("." + ext).substr(0, kMaxExtension);
  bool existed = true;
  if (LogType == 2 && MaxFiles > 0) {
    Extension = ("." + FormatDate(GetNow(), "YYYYMMDD") + "." + ext).substr(0, kMaxExtension);
    existed = FileExist(FileName());
  }
  OpenLog();
  if (LogType == 2 && MaxFiles > 0 && !existed) DeleteOldDays();
}

// The log cannot tell of its own failures: a write to the disk that fails
// here counts for the run all the same (write_failures.h), which then ends
// with status 101.
TLogRoller::~TLogRoller() { File.Close(); }

bool TLogRoller::OpenLog() {
  File.Name = FileName();
  return AppendShared(File, kShareFull);
}

// A daily file of this log: the base name, "." and eight digits, then the
// rest of the extension. Nothing else that begins with the log's name (the
// INI file beside kelvo.log, a rolled copy, a file of the sysop's) is one.
bool TLogRoller::IsDailyFileName(const std::string& name) const {
  const std::string stem = JustFile(BaseName) + ".";
  const std::string tail = Extension.size() > 9 ? Extension.substr(9) : std::string();
  if (name.size() != stem.size() + 8 + tail.size()) return false;
  if (name.compare(0, stem.size(), stem) != 0) return false;
  for (size_t i = stem.size(); i < stem.size() + 8; i++) {
    if (!IsDigit(name[i])) return false;
  }
  return name.compare(stem.size() + 8, std::string::npos, tail) == 0;
}

void TLogRoller::DeleteOldDays() {
  const std::string dir = JustPath(BaseName);
  std::vector<std::string> names;
  for (const DirEntry& e : ListDirectory(dir.empty() ? "." : dir)) {
    if (e.is_regular && IsDailyFileName(e.name)) names.push_back(e.name);
  }
  // Newest date first; the oldest are at the end.
  std::sort(names.begin(), names.end(), std::greater<>());
  while (names.size() > MaxFiles) {
    (void)DeleteFile(dir + names.back());  // tried again at the next start
    names.pop_back();
  }
}

void TLogRoller::Roll() {
  File.Close();
  auto numbered = [this](int n) { return BaseName + "." + IntToStr(n) + Extension; };
  // A log that cannot be rolled is written on where it is (OpenLog
  // appends); the next roll tries again. Nothing of a line is lost.
  (void)DeleteFile(numbered(MaxFiles));
  for (int n = MaxFiles - 1; n >= 1; n--) {
    if (FileExist(numbered(n))) (void)RenameFile(numbered(n), numbered(n + 1));
  }
  if (FileExist(FileName())) (void)RenameFile(FileName(), numbered(1));
  OpenLog();
}

void TLogRoller::Add(TLogKind kind, uint8_t level, char mark, const std::string& text) {
  if (!Wants(level)) return;
  // A stop that comes now waits for the line: the shutdown writes its own.
  TStopDeferral whole_line;
  // The size of the file, whoever wrote it.
  int64_t size = 0;
  if (LogType == 1 && MaxFiles > 0 && MaxSize > 0 && File.Handle->Size(&size) == kIoOk &&
      size > MaxSize) {
    Roll();
    if (!File.IsOpen()) return;
  }
  std::string line;
  switch (kind) {
    case kLogStamped:
      line = std::string(1, mark) + " " + FormatDate(GetNow(), Stamp) + "  " + EscapeControls(text);
      break;
    case kLogHeader:
      line = std::string(Stamp.size() + 2, '-') + "  " + EscapeControls(text) + " " +
             FormatDate(GetNow(), kHeaderDateMask) + " (loglevel " + IntToStr(LogLevel) + ")";
      break;
    case kLogBlank:
      break;
  }
  line = ShortStr(line) + "\r\n";
  // Each line goes to the disk at once, in one write: a run that is killed
  // or crashes still leaves the lines that tell what it did, and a line of
  // another run never lands inside it.
  size_t wrote = 0;
  (void)File.Handle->Write(line.data(), line.size(), &wrote);  // see the destructor
}

}  // namespace kelvo
