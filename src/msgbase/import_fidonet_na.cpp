// Import_FIDONET.NA: appends an echomail base record for every area of an
// echo list (one area per line: its tag, then its description) that has
// no base yet. Only the record is made; the JAM files appear when a
// process first opens the base.
//
// An area has a base when a record already holds the file name the new one
// would get (a tag with "/" or "\" gets another file name than the tag
// itself, and is found by it) or its echo tag.
#include <cstdint>
#include <string>

#include "common/strings.h"
#include "common/text_reader.h"
#include "data/msg_base.h"
#include "data/system_config.h"
#include "msgbase/new_msg_base.h"
#include "runner/globals.h"
#include "runner/ini_reader.h"
#include "msgbase/msg_processes.h"
#include "runner/status.h"

namespace kelvo {

namespace {

constexpr const char* kSection = "Import_FIDONET.NA";

struct TNaLine {
  std::string Tag, Desc;
};

// False for a comment, an empty line or a line without a tag. Tabs count
// as spaces before the ends are trimmed, so a line that starts with a tab
// keeps its tag out of its description.
bool ParseNaLine(const std::string& raw, TNaLine* out) {
  const std::string line = StripBoth(ReplaceAll(raw, "\t", " "));
  if (line.empty() || line[0] == ';') return false;
  const size_t space = line.find(' ');
  out->Tag = StripLow(WordGet(1, line));
  out->Desc = StripLow(space == std::string::npos ? line : StripBoth(line.substr(space)));
  return !out->Tag.empty();
}

}  // namespace

void Import_FIDONET_NA() {
  ProcessName("Import FIDONET.NA", true);
  ProcessStatus(psWorking, false);
  const std::string name = IniFile ? IniFile->ReadFileName(kSection, "filename", "fidonet.na")
                                   : std::string("fidonet.na");
  TTextReader list(2048);
  if (!list.Open(name)) {
    ProcessResult("Cannot find NA file", true);
    ProcessStatus(psWarning, true);
    return;
  }
  const TNewMsgBaseDefaults defaults = ReadNewMsgBaseDefaults(kSection);
  const bool lower = !IniFile || IniFile->ReadString(kSection, "lowercase_filename", "1") == "1";

  int64_t created = 0;
  bool ok = true;
  std::string raw;
  TNaLine na;
  while (list.ReadLine(&raw)) {
    if (!ParseNaLine(raw, &na)) continue;
    ProcessResult(na.Desc, false);
    std::string file = MsgBaseFileNameOf(na.Tag);
    if (lower) file = LowerCase(file);
    TMsgBaseRec same;
    if (MsgBaseFileExists(file) || FindMsgBaseByTag(UpperCase(na.Tag), same)) continue;
    TNewMsgBaseNames names;
    names.Name = na.Desc;
    names.ShortName = na.Tag;
    names.NewsGroupName = ReplaceAll(na.Desc, " ", ".");
    names.EchoTag = na.Tag;
    names.FileName = file;
    names.Path = Config.MsgsPath.Str();
    TMsgBaseRec rec = NewMsgBaseRecord(defaults, names, ntEchoMail);
    if (!AppendMsgBase(rec)) {
      WriteLog(1, '!', "Cannot add message base " + na.Tag);
      ok = false;
      continue;
    }
    ++created;
  }
  list.Close();
  ProcessResult("Created |15" + IntToStr(created) + " |07base(s)", true);
  ProcessStatus(ok ? psDone : psWarning, true);
}

}  // namespace kelvo
