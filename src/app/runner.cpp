#include "app/runner.h"

#include <cstdint>
#include <type_traits>

#include "common/halt.h"
#include "common/paths.h"
#include "common/strings.h"
#include "data/system_config.h"
#include "common/net_address.h"
#include "echomail/busy_flag.h"
#include "filebase/listing_replace.h"
#include "platform/env.h"
#include "platform/permission_refusals.h"
#include "platform/stop_signals.h"
#include "platform/write_failures.h"
#include "runner/console.h"
#include "runner/globals.h"
#include "runner/ini_reader.h"
#include "runner/log_roller.h"
#include "app/processes.h"
#include "app/run_lock.h"
#include "runner/start_screen.h"
#include "runner/status.h"
#include "runner/status_bar.h"

namespace kelvo {

namespace {

constexpr size_t kMaxParam = 128;
constexpr const char* kGeneral = "General";
constexpr const char* kDefaultIni = "kelvo.ini";

// The first and second command-line parameters.
std::string ParamIni;
std::string ParamScreen;
std::string IniName;

// A stop signal (acted on between two calls of the Env) ends the run as a
// halt does, through the shutdown, with status 128 + its number.
[[noreturn]] void StopRun(int signal) { Halt(128 + signal); }

// A start-up failure: the runner's own line on the screen, then the end.
[[noreturn]] void StartupFatal(const std::string& message) {
  ProcessName("Load configuration", false);
  ProcessResult(message, true);
  ProcessStatus(psFatal, false);
  Halt(1);
}

// The INI file: the parameter as given, with ".ini" added, or "kelvo.ini"
// here; only a file counts, not a directory. Empty when none exists.
std::string ResolveIniName(const std::string& param) {
  if (!param.empty()) {
    if (FileExist(param)) return param;
    if (FileExist(param + ".ini")) return param + ".ini";
  }
  if (FileExist(kDefaultIni)) return kDefaultIni;
  return std::string();
}

void LoadConfiguration() {
  std::string name = IniFile->ReadString(kGeneral, "pelmar_directory", kConfigFileName);
  switch (ReadSystemConfigFile(name, Config)) {
    case 1:
      // The copy loaded at initialisation stands in when it was good.
      if (EarlyConfigResult != 0) StartupFatal("Missing PELMAR.DAT");
      break;
    case 3:
      Halt(kIoDiskRead);
    default:
      break;
  }
  if (!(Config.Version == kConfigVersion)) StartupFatal("Version mismatch");
}

void PrepareTempPath() {
  std::string system = Config.SystemPath.Str();
  TempPath = (system.empty() ? std::string() : DirSlash(system)) + "temputil/";
  (void)CurrentEnv()->CreateDir(TempPath);  // it may exist already
  CleanDirectory(TempPath);
}

// The log named in the INI file, when one is; false when it cannot be
// opened.
bool OpenLog() {
  std::string name = IniFile->ReadString(kGeneral, "logfile", "");
  if (name.empty()) return true;
  // A bare file name lives in the BBS's logs directory.
  if (name.find('/') == std::string::npos && name.find('\\') == std::string::npos) {
    name = Config.LogsPath.Str() + name;
  }
  name = FindFileCaseless(name);
  int32_t type = IniFile->ReadIntegerRange(kGeneral, "logtype", 0, 0, 2);
  int32_t max_size = IniFile->ReadInteger(kGeneral, "maxlogsize", 500);
  auto max_files = static_cast<uint8_t>(IniFile->ReadInteger(kGeneral, "maxlogfiles", 5));
  auto level = static_cast<uint8_t>(IniFile->ReadInteger(kGeneral, "loglevel", 2));
  Logger = new TLogRoller(name, level, static_cast<uint8_t>(type), max_files, max_size);
  Logger->Stamp = IniFile->ReadString(kGeneral, "logstamp", kDefaultLogStamp).substr(0, 20);
  return Logger->Opened();
}

// The log with the lines a run begins it with; false when it cannot be
// opened.
bool OpenLogHeader() {
  if (!OpenLog()) return false;
  if (Logger != nullptr) {
    Logger->Add(kLogBlank, 1, ' ', "");
    Logger->Add(kLogHeader, 1, ' ', "KELVO");
  }
  return true;
}

std::string UsageText() {
  std::string s =
      "Usage: kelvo [INI-FILE [-NOSCREEN]]\n"
      "\n"
      "Runs the BBS's maintenance processes that INI-FILE switches on, once each.\n"
      "  INI-FILE    the settings; tried as given, then with \".ini\" added, then\n"
      "              \"kelvo.ini\" in the current directory\n"
      "  -NOSCREEN   no status screen (in any case)\n"
      "\n"
      "Section [General] switches each process on with NAME=true and holds\n"
      "pelmar_directory, logfile, logtype, maxlogsize, maxlogfiles, loglevel and\n"
      "logstamp. Each process reads a section named like it. The processes, in\n"
      "the order they run:\n";
  for (const TProcessEntry& p : kProcesses) s += std::string("  ") + p.Name + "\n";
  s +=
      "\n"
      "Exit status: 0 normal end; 1 start-up failed or no process is switched on;\n"
      "otherwise the code of the input/output error that ended the run (2 file\n"
      "not found, 3 path not found, 5 access denied, 100 disk read error,\n"
      "101 disk write error, 103 file not open); 101 also when any write to\n"
      "the disk failed during the run.\n";
  return s;
}

// --help and --version, when no file of that name would be taken instead.
bool PersonalOption(const std::vector<std::string>& args, int* status) {
  if (args.empty() || (args[0] != "--help" && args[0] != "--version")) return false;
  if (FileExist(args[0]) || FileExist(args[0] + ".ini")) return false;
  if (args[0] == "--help") {
    CurrentEnv()->WriteStdout(UsageText());
  } else {
    CurrentEnv()->WriteStdout(std::string("kelvo ") + kVersionText + "\n");
  }
  *status = 0;
  return true;
}

}  // namespace

std::string ExitCodeText(int code) { return IoCodeText(code); }

bool ProcessEnabled(const std::string& name) {
  bool on = IniFile != nullptr && IniFile->ReadBoolean(kGeneral, name, false);
  if (on) EnabledCount++;
  WriteLog(3, '-', (on ? "EXEC " : "SKIP ") + name);
  return on;
}

void Startup() {
  SetExitHandler(Shutdown);
  SetAmbiguousNameReport(LogAmbiguousName);
  SetPermissionReport(LogPermissionRefused);

  Console = new TOutput(UpperCase(ParamScreen) != "-NOSCREEN");
  if (UpperCase(ParamScreen) != "-NOSCREEN") {
    Console->DrawPackedImage(kStartScreen, kStartScreenSize, kStartScreenWidth, 1, 1);
    Console->WriteXY(18, 9, 15, std::string(kVersionText).substr(0, 4));
  }
  Console->SetWindow(5, 14, 76, 20, true);

  IniName = ResolveIniName(ParamIni);
  if (IniName.empty()) StartupFatal("Missing file");
  IniFile = new TIniReader(IniName);
  if (!IniFile->Opened()) StartupFatal("Unable to open");
  Console->WriteXY(26, 10, 8, IniName);

  LoadConfiguration();
  // Nothing of the tree is touched before the run holds the BBS: the scratch
  // directory is emptied next.
  int lock_code = kIoOk;
  const TRunLock lock = TakeRunLock(&lock_code);
  if (lock != TRunLock::kTaken) {
    // The refusal is told and the run ends with 1 whatever the run that
    // holds the BBS does with the log meanwhile: a log that cannot be
    // opened now leaves it to the screen.
    (void)OpenLogHeader();
    const std::string why = lock == TRunLock::kHeld
                                ? "Another run of Kelvo holds " + RunLockFileName()
                                : "Cannot open " + RunLockFileName() + " (error " +
                                      IntToStr(lock_code) + ")";
    WriteLog(1, '!', why);
    StartupFatal(why);
  }
  PrepareTempPath();

  ProcessBar = new TStatusBar(3);
  OverallBar = new TStatusBar(6);

  if (!OpenLogHeader()) StartupFatal("Cannot access logfile");
}

void Shutdown(int exit_code) {
  const int stop = StopSignalHandled();
  WriteLog(1, '+', "Shutdown " + (stop != 0 ? "Stopped by " + StopSignalName(stop) + " (" +
                                                  IntToStr(exit_code) + ")"
                                            : ExitCodeText(exit_code)));
  // What the run holds goes back whatever ended it: the busy flags the
  // mailer waits for, and after a stop the scratch files of the step that
  // was cut short.
  ReleaseHeldBusyFlags();
  if (stop != 0 && !TempPath.empty()) CleanDirectory(TempPath);
  if (Console != nullptr) {
    std::string last = "> Execution of " + IntToStr(EnabledCount) + " processes complete";
    Console->SetWindow(1, 1, kScreenColumns, Console->ScreenHeight(), false);
    Console->GotoXY(3, 22);
    Console->TextAttr = 15;
    Console->WriteLine(last);
    Console->TextAttr = 7;
    Console->PlainLine(last);
  }
  delete ProcessBar;
  ProcessBar = nullptr;
  delete OverallBar;
  OverallBar = nullptr;
  delete IniFile;
  IniFile = nullptr;
  delete Logger;
  Logger = nullptr;
  // Nothing runs after the exit handler: the screen goes last.
  delete Console;
  Console = nullptr;
}

int RunKelvo(const std::vector<std::string>& args, const TProcessEntry (&processes)[16]) {
  int status = 0;
  if (PersonalOption(args, &status)) return status;
  const uint64_t write_failures = WriteFailures();
  ParamIni = args.size() > 0 ? args[0].substr(0, kMaxParam) : std::string();
  ParamScreen = args.size() > 1 ? args[1].substr(0, kMaxParam) : std::string();

  // What the program finds before the main program runs.
  EarlyConfigResult = LoadSystemConfig(true, Config);
  SetAkaTable(Config.NetAddress);

  InstallStopSignals(StopRun);
  Startup();
  WriteLog(1, '+', "Startup using " + JustFile(IniName));

  // The length from the type: clang takes std::size of a reference
  // parameter for no constant.
  bool enabled[std::extent_v<std::remove_reference_t<decltype(processes)>>] = {};
  for (const char* name : kSwitchReadingOrder) {
    bool on = ProcessEnabled(name);
    for (size_t i = 0; i < std::size(processes); i++) {
      if (std::string(processes[i].Name) == name) enabled[i] = on;
    }
  }
  if (EnabledCount == 0) StartupFatal("No processes configured");
  // A listing replacement that a crash interrupted is finished before any
  // process reads a listing.
  FinishListingReplacements();

  for (size_t i = 0; i < std::size(processes); i++) {
    if (enabled[i]) processes[i].Run();
  }
  // A run in which any write failed did not do all it was to do.
  Halt(WriteFailures() > write_failures ? kIoDiskWrite : 0);
}

}  // namespace kelvo
