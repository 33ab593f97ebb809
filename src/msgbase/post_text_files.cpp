// PostTextFiles: posts text files as messages. Each file named in the INI
// section (file1_name, file2_name ... up to totalfiles) becomes one message
// in the base of its file N_baseidx, from, to and with the subject of its
// own keys; file N_delfile deletes the file once its message is saved.
#include <cstdint>
#include <string>
#include <vector>

#include "common/paths.h"
#include "common/strings.h"
#include "common/text_reader.h"
#include "data/msg_base.h"
#include "common/net_address.h"
#include "msgbase/post_message.h"
#include "runner/globals.h"
#include "runner/ini_reader.h"
#include "msgbase/msg_processes.h"
#include "runner/status.h"

namespace kelvo {

namespace {

constexpr const char* kSection = "PostTextFiles";
constexpr size_t kMaxLineLength = 79;
constexpr size_t kMaxLines = 10000;

// The first 10000 lines of the file, each cut to 79 characters; false when
// it cannot be opened.
bool ReadTextLines(const std::string& name, std::vector<std::string>* lines) {
  lines->clear();
  TTextReader text;
  if (!text.Open(name)) return false;
  std::string line;
  while (lines->size() < kMaxLines && text.ReadLine(&line, kMaxLineLength)) {
    lines->push_back(line);
  }
  text.Close();
  return true;
}

// Posts file n; true when a message was posted.
bool PostFile(int32_t n) {
  const std::string key = "file" + IntToStr(n);
  auto get = [&](const char* suffix, const char* def) {
    return IniFile->ReadString(kSection, key + suffix, def);
  };
  const std::string name = IniFile->ReadFileName(kSection, key + "_name", "");
  if (name.empty() || !FileExist(name)) {
    WriteLog(2, '!', "   File " + name + " not found");
    return false;
  }
  const int32_t index = IniFile->ReadInteger(kSection, key + "_baseidx", -1);
  TMsgBaseRec base;
  if (index == -1 || FindMsgBaseByIndex(index, base) < 0) {
    WriteLog(2, '!', "   Invalid BaseIdx: " + IntToStr(index));
    return false;
  }
  const std::string from = get("_from", "");
  const std::string to = get("_to", "");
  const std::string subject = get("_subj", "");
  const bool delete_file = IniFile->ReadBoolean(kSection, key + "_delfile", false);
  TNetAddress dest;
  StrToAddr(get("_addr", "0:0/0"), dest);
  if (from.empty() || to.empty()) {
    WriteLog(2, '!', "   Invalid From to To: " + from + "/" + to);
    return false;
  }

  std::vector<std::string> lines;
  if (!ReadTextLines(name, &lines)) {
    WriteLog(2, '!', "   File " + name + " not found");
    return false;
  }
  // An empty file has nothing to lose; any other is deleted only once its
  // message is in the base.
  if (lines.empty()) {
    if (delete_file) DeleteFile(name);
    return false;
  }
  if (!PostMessage(base, from, to, subject, dest, lines)) {
    WriteLog(2, '!', "   Error posting");
    return false;
  }
  WriteLog(1, '+', "   Post: " + IntToStr(index) + " Subj: " + subject);
  if (delete_file && !DeleteFile(name)) WriteLog(2, '!', "   Cannot delete " + name);
  return true;
}

}  // namespace

void PostTextFiles() {
  ProcessName("Post Messages", true);
  ProcessStatus(psWorking, false);
  int64_t posted = 0;
  if (IniFile) {
    const int32_t total = IniFile->ReadInteger(kSection, "totalfiles", 0);
    for (int32_t n = 1; n <= total; ++n) {
      if (total > 0) ProcessProgress(n, total);
      if (PostFile(n)) ++posted;
    }
  }
  ProcessResult("|07Posted |15" + IntToStr(posted) + " |07Msgs", true);
  ProcessStatus(psDone, true);
}

}  // namespace kelvo
