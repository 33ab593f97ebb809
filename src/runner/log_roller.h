// TLogRoller appends the program's log: stamped lines filtered by level,
// header and blank lines, and keeps the log from growing without bound,
// either by rolling numbered copies when the file passes a size (log type 1)
// or by one file per day with the oldest days deleted (log type 2).
#ifndef KELVO_RUNNER_LOG_ROLLER_H_
#define KELVO_RUNNER_LOG_ROLLER_H_

#include <cstdint>
#include <string>

#include "common/file_access.h"

namespace kelvo {

enum TLogKind : uint8_t { kLogStamped = 1, kLogHeader = 2, kLogBlank = 3 };

constexpr const char* kDefaultLogStamp = "NNN DD HH:II:SS";

class TLogRoller {
 public:
  // log_type 0 one growing file, 1 roll by size, 2 one file per day.
  TLogRoller(const std::string& file_name, uint8_t log_level, uint8_t log_type,
             uint8_t max_files, int32_t max_size_kb);
  TLogRoller(const TLogRoller&) = delete;
  TLogRoller& operator=(const TLogRoller&) = delete;
  ~TLogRoller();

  bool Opened() const { return File.IsOpen(); }
  // The file written: BaseName + Extension.
  std::string FileName() const { return BaseName + Extension; }

  // One line of the given kind when level is within LogLevel; rolls first
  // when the file has passed its size.
  void Add(TLogKind kind, uint8_t level, char mark, const std::string& text);
  // Whether Add writes a line of this level.
  bool Wants(uint8_t level) const { return level <= LogLevel && File.IsOpen(); }

  std::string BaseName;
  // Open for appending (AppendShared): runs that share a log each add their
  // lines at its end. Every line goes to the disk as it is written.
  TSharedFile File;
  int32_t MaxSize;
  uint8_t MaxFiles;
  uint8_t LogLevel;
  uint8_t LogType;
  std::string Extension;
  std::string Stamp = kDefaultLogStamp;  // date mask of the line stamp

 private:
  bool OpenLog();
  void Roll();
  void DeleteOldDays();
  bool IsDailyFileName(const std::string& name) const;
};

}  // namespace kelvo

#endif  // KELVO_RUNNER_LOG_ROLLER_H_
