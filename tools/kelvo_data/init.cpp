// kelvo-data init DIR: a sample BBS tree. Each subsystem adds its own step
// (a function in its own file), called here in order.
#include "commands.h"
#include "common/paths.h"
#include "init_data.h"
#include "init_steps.h"
#include "platform/env.h"

namespace kelvo::data_tool {

namespace {

struct InitStep {
  const char* name;
  bool (*run)(InitContext&);
};

// The table order is the run order, and later steps use what earlier ones wrote: the file echo
// step, for one, looks up the uplink node and the NODELIST base.
const InitStep kSteps[] = {
    {"system", InitSystem},
    {"echo nodes", InitEchoNodes},
    {"message bases", InitMessageBases},
    {"file bases", InitFileBases},
    {"archivers", InitArchivers},
    {"file base processes", InitFileProcesses},
    {"users", InitUsers},
    {"message base processes", InitMsgProcesses},
    {"top lists", InitTopLists},
    {"file echo", InitFileEcho},
    {"local mail", InitLocalMail},
    {"inbound mail", InitInboundMail},
};

}  // namespace

// Returns 2 for wrong arguments, 1 for a failure and 0 when every step succeeded. Nothing is
// rolled back: a failed step leaves what was made before it, and once the configuration file
// exists another run on that directory is refused.
int CmdInit(const std::vector<std::string>& args) {
  if (args.size() != 1 || args[0].empty()) {
    Err("usage: kelvo-data init DIR\n");
    return 2;
  }
  InitContext ctx;
  // A relative DIR is put under the current directory, because the steps store paths built from
  // Root in records and settings. With "demo" given in /srv, Root becomes /srv/demo/.
  ctx.Root = args[0][0] == '/' ? args[0] : DirSlash(CurrentEnv()->GetCurrentDir()) + args[0];
  ctx.Root = DirSlash(ctx.Root);
  ctx.IniName = ctx.Root + "kelvo.ini";
  // Never over a BBS that is there already: its configuration is not ours.
  if (FileExist(ctx.Root + kConfigFileName)) {
    Err("kelvo-data init: " + ctx.Root + kConfigFileName + " exists already\n");
    return 1;
  }
  if (!MakePath(ctx.Root)) {
    Err("kelvo-data init: cannot create " + ctx.Root + "\n");
    return 1;
  }
  for (const InitStep& step : kSteps) {
    if (!step.run(ctx)) {
      Err(std::string("kelvo-data init: step ") + step.name + " failed\n");
      return 1;
    }
  }
  Out("sample BBS tree in " + ctx.Root + "\n");
  return 0;
}

// Replaces the content of a file that exists. A short write counts as a failure, and the error is
// reported here, so callers need only pass the result on.
bool WriteNewFile(const std::string& name, const std::string& bytes) {
  OpenOptions options;
  options.access = Access::kWrite;
  options.create = true;
  options.truncate = true;
  options.lock = Lock::kExclusive;
  std::unique_ptr<File> file;
  size_t wrote = 0;
  bool ok = CurrentEnv()->OpenFile(name, options, &file) == kIoOk &&
            file->Write(bytes.data(), bytes.size(), &wrote) == kIoOk && wrote == bytes.size();
  // file is null when the open failed. A failed close also fails the write, since data may be lost
  // as late as that.
  if (file && file->Close() != kIoOk) ok = false;
  if (!ok) Err("kelvo-data init: cannot write " + name + "\n");
  return ok;
}

// Adds text at the end of the settings file. The open does not ask for creation, so the file has
// to be there before the first step that calls this.
bool AppendIni(const InitContext& ctx, const std::string& text) {
  OpenOptions options;
  options.access = Access::kReadWrite;
  options.lock = Lock::kExclusive;
  std::unique_ptr<File> file;
  int64_t size = 0;
  size_t wrote = 0;
  bool ok = CurrentEnv()->OpenFile(ctx.IniName, options, &file) == kIoOk &&
            file->Size(&size) == kIoOk && file->Seek(size) == kIoOk &&
            file->Write(text.data(), text.size(), &wrote) == kIoOk && wrote == text.size();
  if (file && file->Close() != kIoOk) ok = false;
  if (!ok) Err("kelvo-data init: cannot write " + ctx.IniName + "\n");
  return ok;
}

}  // namespace kelvo::data_tool
