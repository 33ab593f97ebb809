#include "filebase/file_id_diz.h"

#include <algorithm>

#include "common/file_access.h"
#include "common/paths.h"
#include "common/strings.h"
#include "common/text_reader.h"
#include "data/archive.h"
#include "data/archiver.h"
#include "data/system_config.h"
#include "filebase/ansi_buffer.h"
#include "platform/env.h"

namespace kelvo {
namespace {

constexpr const char* kDizName = "file_id.diz";
// Some archivers match member names by case, and archives made on DOS hold
// "FILE_ID.DIZ", others "file_id.diz" or "FILE_ID.diz": the member is asked
// for by these masks in turn (an archiver that ignores case takes the
// first), and the one whose name is the description's in any case is read.
const char* const kDizMasks[2] = {"file_id.*", "FILE_ID.*"};
constexpr const char* kDizStem = "file_id.";
// The rendered description goes to a file of its own, never over the
// extracted member.
constexpr const char* kRenderedName = "file_id.txt";
constexpr int kDizWidth = 50;

// Removes what the masks may have extracted into the scratch directory:
// every entry but a directory whose name begins with "file_id." in any case.
// False when one stays.
bool RemoveDiz(const std::string& scratch_dir) {
  bool gone = true;
  for (const DirEntry& e : ListDirectory(scratch_dir)) {
    if (!e.is_dir && FoldCase(e.name).compare(0, 8, kDizStem) == 0) {
      gone = CurrentEnv()->DeleteFile(scratch_dir + e.name) == kIoOk && gone;
    }
  }
  return gone;
}

bool IsEmptyWithoutPipes(const std::string& line) { return StripPipe(line).empty(); }

}  // namespace

bool GetFileIdDiz(const std::string& path, TDescLines& lines, const std::string& scratch_dir) {
  int limit = std::min<int>(Config.MaxDescLines, kMaxDescLines);
  if (limit <= 0 || scratch_dir.empty()) return false;
  // A member left from an earlier archive must not describe this one.
  if (!RemoveDiz(scratch_dir)) return false;
  std::string diz;
  for (const char* mask : kDizMasks) {
    RunArchiver(scratch_dir, path, "", mask, adUnpack);
    diz = FindFileCaseless(scratch_dir + kDizName);
    if (FileExist(diz)) break;
  }
  // Archivers restore symbolic links; only a regular file is read.
  if (!IsRegularNoLink(diz)) {
    (void)RemoveDiz(scratch_dir);  // the next call removes it first, or stops
    return false;
  }
  TAnsiBuffer screen(limit);
  bool loaded = screen.Load(diz, false, true);
  (void)RemoveDiz(scratch_dir);  // the next call removes it first, or stops
  if (!loaded) return false;

  std::string rendered = scratch_dir + kRenderedName;
  // A fresh file, whatever lay there; one that stays would be read instead.
  if (FileExist(rendered) && !DeleteFile(rendered)) return false;
  if (!screen.SaveAsText(rendered, true, true, kDizWidth)) {
    (void)DeleteFile(rendered);  // deleted again before the next one is made
    return false;
  }
  TDescLines result;
  TTextReader text;
  if (text.Open(rendered)) {
    std::string line;
    while (result.Count() < limit && text.ReadLine(&line)) result.Add(line);
    text.Close();
  }
  (void)DeleteFile(rendered);  // deleted again before the next one is made

  auto& v = result.Lines;
  auto first = std::find_if_not(v.begin(), v.end(), IsEmptyWithoutPipes);
  v.erase(v.begin(), first);
  while (!v.empty() && IsEmptyWithoutPipes(v.back())) v.pop_back();
  lines = std::move(result);
  return true;
}

}  // namespace kelvo
