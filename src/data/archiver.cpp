#include "data/archiver.h"

#include "common/paths.h"
#include "common/strings.h"
#include "data/archive.h"
#include "data/text_diz.h"
#include "platform/env.h"
#include "runner/status.h"

namespace kelvo {

namespace {

// Output lines of one command kept in the log; an archiver that lists every
// member of a large archive must not flood it.
constexpr size_t kMaxLoggedLines = 1000;

enum class Quote { kNone, kSingle, kDouble };

// A value as it must be written where the template puts it.
std::string InsertValue(const std::string& value, Quote quote) {
  switch (quote) {
    case Quote::kSingle:  // close, quoted word, reopen
      return ReplaceAll(value, "'", "'\\''");
    case Quote::kDouble: {
      std::string out;
      for (char c : value) {
        if (c == '\\' || c == '$' || c == '`' || c == '"') out.push_back('\\');
        out.push_back(c);
      }
      return out;
    }
    case Quote::kNone:
      break;
  }
  return value.empty() ? std::string() : ShellQuote(value);
}

// A relative name as the same file seen from any directory.
std::string Absolute(const std::string& name) {
  if (name.empty() || name[0] == '/') return name;
  return DirSlash(CurrentEnv()->GetCurrentDir()) + name;
}

void LogOutput(const std::string& output) {
  size_t start = 0, lines = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    std::string line = StripRight(StripLow(output.substr(start, end - start)), ' ');
    start = end + 1;
    if (line.empty()) continue;
    if (++lines > kMaxLoggedLines) {
      WriteLog(3, '+', "    (more output not logged)");
      return;
    }
    WriteLog(3, '+', "    " + line);
  }
}

}  // namespace

std::string ShellQuote(std::string_view value) {
  return "'" + ReplaceAll(value, "'", "'\\''") + "'";
}

bool IsUnsafeArchiverValue(std::string_view value) {
  if (!value.empty() && value[0] == '-') return true;
  for (char c : value) {
    if (static_cast<unsigned char>(c) < 32) return true;
    switch (c) {
      case '&': case '|': case '<': case '>': case '^': case '"': case '%':
        return true;
      default:
        break;
    }
  }
  return false;
}

std::string BuildArchiverCommand(std::string_view tmpl, const std::string& p1,
                                 const std::string& p2, const std::string& p3) {
  std::string out;
  Quote quote = Quote::kNone;
  bool escaped = false;  // the last character written was an escaping "\"
  for (size_t i = 0; i < tmpl.size(); ++i) {
    char c = tmpl[i];
    if (c == '%') {
      if (++i >= tmpl.size()) break;
      char d = tmpl[i];
      if (d < '1' || d > '3') continue;  // dropped with the "%"
      // A "\" in front of a value would escape its opening quote; in a
      // template written for DOS it is a path separator anyway.
      if (escaped) {
        out.back() = '/';
        escaped = false;
      }
      out += InsertValue(d == '1' ? p1 : d == '2' ? p2 : p3, quote);
      continue;
    }
    if (escaped) {
      escaped = false;
    } else if (quote == Quote::kNone) {
      if (c == '\\') escaped = true;
      if (c == '\'') quote = Quote::kSingle;
      if (c == '"') quote = Quote::kDouble;
    } else if (quote == Quote::kSingle) {
      if (c == '\'') quote = Quote::kNone;
    } else {
      if (c == '\\') escaped = true;
      if (c == '"') quote = Quote::kNone;
    }
    out.push_back(c);
  }
  return out;
}

std::string RunArchiver(const std::string& work_dir, const std::string& archive,
                        const std::string& type, const std::string& files, uint8_t direction) {
  std::string kind = UpperCase(type.empty() ? JustExt(archive) : type);
  TArchiveRec rec;
  if (!FindArchiver(kind, rec)) return "";
  std::string tmpl = direction == adPack ? rec.PackCmd.Str() : rec.UnpackCmd.Str();
  if (UpperCase(tmpl) == "@TEXTDIZ") {
    // Without it the file gets the description of its other sources.
    if (!ExtractTextDiz(archive, work_dir))
      WriteLog(2, '!', "  Cannot take the description out of " + archive);
    return "";
  }
  if (tmpl.empty() || tmpl[0] == '@') return "";

  // The command runs in the work directory, so that an archiver whose
  // template names no target directory still extracts there and never into
  // the BBS's own directory; relative names are made to point at the same
  // files from there. Only packing takes "%2" as a file name, unpacking as
  // a member name or mask.
  std::string p1 = Absolute(archive);
  std::string p2 = direction == adPack ? Absolute(files) : files;
  std::string p3 = work_dir.empty() ? work_dir : DirSlash(Absolute(work_dir));
  for (const std::string* v : {&p1, &p2, &p3}) {
    if (IsUnsafeArchiverValue(*v)) {
      WriteLog(2, '!', "  Refused to run " + kind + " archiver on unsafe name: " + StripLow(*v));
      return "";
    }
  }
  std::string command = BuildArchiverCommand(tmpl, p1, p2, p3);
  ShellExec(p3, command);
  return command;
}

uint16_t ShellExec(const std::string& start_dir, const std::string& command) {
  if (command.empty()) return 0;
  std::string dir;
  if (!start_dir.empty()) {
    dir = DirSlash(StripRight(start_dir, '/'));
    if (!DirExists(dir)) dir.clear();
  }
  CommandResult result = CurrentEnv()->RunCommand(command, dir);
  LogOutput(result.output);
  if (result.exit_code < 0) {
    WriteLog(1, '!', "  Cannot start: " + command);
    return 0xFFFF;
  }
  if (result.exit_code == 126 || result.exit_code == 127) {
    WriteLog(1, '!', "  Cannot run (exit code " + IntToStr(result.exit_code) + "): " + command);
  } else if (result.exit_code != 0) {
    WriteLog(3, '!', "  Exit code " + IntToStr(result.exit_code) + ": " + command);
  }
  return static_cast<uint16_t>(result.exit_code);
}

}  // namespace kelvo
