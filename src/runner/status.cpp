#include "runner/status.h"

#include "common/strings.h"
#include "platform/env.h"
#include "platform/write_failures.h"
#include "runner/console.h"
#include "runner/globals.h"
#include "runner/log_roller.h"
#include "runner/status_bar.h"

namespace kelvo {

namespace {

constexpr int kTitleColumn = 5, kTitleWidth = 26;
constexpr int kResultColumn = 29, kResultWidth = 35;
constexpr int kStatusColumn = 67, kStatusWidth = 11;
constexpr int kSecondsColumn = 72;
constexpr int kCounterColumn = 71, kCounterRow = 10;

// The line of the process at hand: its start, and what the plain form of
// the line (printed when standard output is not a terminal) needs.
struct TProcessLine {
  uint32_t StartTick = 0;
  bool Timed = false;  // a starting ProcessName set StartTick
  std::string Title;
  std::string Result;
  bool Printed = false;
  uint64_t WriteFailuresAtStart = 0;  // WriteFailures() when it started
};
TProcessLine Line;

uint32_t Tick() { return static_cast<uint32_t>(CurrentEnv()->TickMillis()); }

// Seconds since the process started, two decimals. A line that was never
// started (the runner's own "Load configuration") measures nothing.
std::string ElapsedSeconds() {
  uint32_t ms = Line.Timed ? Tick() - Line.StartTick : 0;
  return RealToStr(ms / 1000.0, 2);
}

const char* StatusWord(TProcessStatus status) {
  switch (status) {
    case psDone: return "DONE";
    case psWarning: return "WARNING";
    case psWorking: return "WORKING";
    case psFatal: return "FATAL";
  }
  return "";
}

uint8_t StatusColour(TProcessStatus status) {
  switch (status) {
    case psDone: return 9;
    case psWorking: return 11;
    default: return 12;
  }
}

// Pads without cutting: the plain line keeps the whole text.
std::string Column(const std::string& s, size_t width) {
  return s.size() >= width ? s : PadRight(s, width);
}

void PrintPlainLine(TProcessStatus status) {
  if (Console == nullptr || !Console->PrintsPlainLines() || Line.Printed) return;
  Line.Printed = true;
  std::string text = Column(StripPipe(Line.Title), kTitleWidth) + " " +
                     Column(StripPipe(Line.Result), kResultWidth) + " " +
                     Column(StatusWord(status), 7);
  if (Line.Timed) text += " " + ElapsedSeconds() + "s";
  Console->PlainLine(EscapeControls(StripRight(text)));
}

}  // namespace

void WriteLog(uint8_t level, char mark, const std::string& text) {
  if (Logger != nullptr) Logger->Add(kLogStamped, level, mark, text);
}

bool LogWants(uint8_t level) { return Logger != nullptr && Logger->Wants(level); }

void LogAmbiguousName(const std::string& name, const std::vector<std::string>& spellings) {
  std::string list;
  for (const std::string& s : spellings) list += (list.empty() ? "" : ", ") + s;
  WriteLog(1, '!', "Several files match " + name + " in some case (" + list + "); none is used");
}

void LogPermissionRefused(const std::string& name) {
  WriteLog(1, '!', "Access denied to " + name + ": the user this runs as may not use it");
}

void ProcessName(const std::string& title, bool start) {
  if (Console != nullptr) {
    Console->WritePipeXY(kTitleColumn, Console->WhereY(), 11, kTitleWidth, title);
  }
  Line.Title = title;
  if (!start) return;
  Line.StartTick = Tick();
  Line.Timed = true;
  Line.Result.clear();
  Line.Printed = false;
  Line.WriteFailuresAtStart = WriteFailures();
  StartedCount++;
  if (ProcessBar != nullptr) ProcessBar->Reset();
  if (Console != nullptr) {
    std::string counter =
        "(" + IntToStr(StartedCount) + "/" + IntToStr(EnabledCount) + ")";
    Console->WriteXY(kCounterColumn, kCounterRow, 8, PadLeft(counter, 7));
  }
  WriteLog(1, '+', "Process: " + title);
}

void ProcessResult(const std::string& text, bool final) {
  if (Console != nullptr) {
    Console->WritePipeXY(kResultColumn, Console->WhereY(), 7, kResultWidth, text);
  }
  Line.Result = text;
  if (final) {
    WriteLog(1, '+', "Results: " + StripPipe(text) + " in " + ElapsedSeconds() + "s");
  } else {
    WriteLog(2, '+', "  " + text);
  }
}

void ProcessStatus(TProcessStatus status, bool final) {
  // A process whose writes failed did not finish its work, whatever it
  // found to say about it.
  if (status == psDone && final && Line.Timed) {
    const uint64_t failed = WriteFailures() - Line.WriteFailuresAtStart;
    if (failed > 0) {
      WriteLog(1, '!', "  " + IntToStr(static_cast<int64_t>(failed)) +
                           " write(s) to the disk failed in this process");
      status = psWarning;
    }
  }
  if (Console != nullptr) {
    int y = Console->WhereY();
    Console->WritePipeXY(kStatusColumn, y, StatusColour(status), kStatusWidth,
                         StatusWord(status));
    if (status == psDone) Console->WriteXY(kSecondsColumn, y, 8, ElapsedSeconds() + "s");
  }
  if (status == psWarning) WriteLog(2, '!', "Status: WARNING");
  if (status == psFatal) WriteLog(1, '!', "Status: FATAL");
  // The runner's start-up failures end the run without closing the line.
  if (final || status == psFatal) PrintPlainLine(status);
  if (!final) return;
  Line.Printed = false;  // the line is closed; what comes next is a new one
  if (Console != nullptr && StartedCount < EnabledCount) Console->WriteLine("");
  if (ProcessBar != nullptr) ProcessBar->Update(100, 100);
  if (OverallBar != nullptr && EnabledCount > 0) OverallBar->Update(StartedCount, EnabledCount);
}

void ProcessProgress(int64_t part, int64_t whole) {
  if (ProcessBar != nullptr && whole > 0) ProcessBar->Update(part, whole);
}

}  // namespace kelvo
