// Status and result reporting: the four operations every process reports
// through, keeping the console's process lines and the log in step, and the
// progress bar of the running process. Each works whether or not a console,
// bars or a log exist (in tests, none of them may).
#ifndef KELVO_RUNNER_STATUS_H_
#define KELVO_RUNNER_STATUS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace kelvo {

enum TProcessStatus : uint8_t { psDone = 0, psWarning = 1, psWorking = 2, psFatal = 3 };

// One stamped log line when a log exists and level is within its level.
// Marks: "+" normal, "!" warning or error, "-" the runner's switch lines.
void WriteLog(uint8_t level, char mark, const std::string& text);
// Whether WriteLog takes a line of this level: a caller whose line costs
// work to make, once a message or a copy, asks first.
bool LogWants(uint8_t level);
// Logs a name from a record, the INI file or a list that several files
// match regardless of case (the Env's report, disk_names.h).
void LogAmbiguousName(const std::string& name, const std::vector<std::string>& spellings);
// Logs a file or directory that this user may not open or change (the
// Env's report, permission_refusals.h).
void LogPermissionRefused(const std::string& name);
// Draws the process title; with start, starts timing and counting.
void ProcessName(const std::string& title, bool start);
// Draws a result text; logged at level 2 while working, as the results
// line at level 1 when final.
void ProcessResult(const std::string& text, bool final);
// Draws the status word; with final, closes the line and advances the bars.
void ProcessStatus(TProcessStatus status, bool final);
// The running process's own progress (the upper bar); whole > 0.
void ProcessProgress(int64_t part, int64_t whole);

}  // namespace kelvo

#endif  // KELVO_RUNNER_STATUS_H_
