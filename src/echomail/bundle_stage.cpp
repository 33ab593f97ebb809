#include "echomail/bundle_stage.h"

#include "common/file_access.h"
#include "common/paths.h"
#include "common/strings.h"
#include "platform/env.h"
#include "runner/globals.h"

namespace kelvo {

std::string NewBundleStage(const std::string& bundle_name) {
  std::string root = BundleStageRoot();
  if (!MakePath(root)) return "";
  std::string stem = IsPlainFileName(bundle_name) ? bundle_name : "bundle";
  for (int i = 0; i < 1000; ++i) {
    std::string dir = root + stem + (i == 0 ? "" : "." + IntToStr(i));
    if (DirExists(dir) || FileExist(dir)) continue;
    if (CurrentEnv()->CreateDir(dir) == kIoOk) return dir + "/";
  }
  return "";
}

std::vector<std::string> BundleStages() {
  std::vector<std::string> stages;
  for (const DirEntry& e : ListDirectory(BundleStageRoot()))
    if (e.is_dir) stages.push_back(BundleStageRoot() + e.name + "/");
  return stages;
}

namespace {

// What the marker notes of the bundle after its name: its size and time,
// which tell it from a later bundle of the same name (senders use a name
// again once their last bundle of it has gone).
std::string BundleIdentity(const FileInfo& info) {
  return IntToStr(info.size) + " " + IntToStr(info.mtime) + " " + IntToStr(info.mtime_nsec);
}

}  // namespace

TResult MarkBundleStage(const std::string& stage, const std::string& bundle) {
  FileInfo info;
  if (int rc = CurrentEnv()->GetFileInfo(bundle, &info); rc != kIoOk)
    return TResult::Fail(rc, "look at", bundle);
  const std::string marker = stage + kStageMarker;
  TSharedFile f(marker);
  if (!RewriteShared(f, 1, kShareExclusive)) return TResult::Fail(LastFileError, "create", marker);
  std::string text = bundle + "\r\n" + BundleIdentity(info) + "\r\n";
  size_t wrote = 0;
  TResult r;
  if (!BlockWriteShared(f, text.data(), text.size(), &wrote) || wrote != text.size())
    r = TResult::Fail(LastFileError, "write", marker);
  if (int closed = f.Close(); r && closed != kIoOk) r = TResult::Fail(closed, "write", marker);
  return r;
}

std::string StagedBundle(const std::string& stage) {
  std::string text;
  if (!ReadFileHead(stage + kStageMarker, 1024, &text)) return "";
  const size_t end = text.find("\r\n");
  // Only a marker written whole counts: the name, and the line after it
  // ended too when there is one (a marker of an earlier version has none).
  if (end == std::string::npos) return "";
  if (text.size() > end + 2 && text.find("\r\n", end + 2) == std::string::npos) return "";
  return text.substr(0, end);
}

bool StagedBundleStillThere(const std::string& stage) {
  std::string text;
  if (!ReadFileHead(stage + kStageMarker, 1024, &text)) return false;
  const size_t name_end = text.find("\r\n");
  if (name_end == std::string::npos) return false;
  const size_t end = text.find("\r\n", name_end + 2);
  FileInfo info;
  // A marker of an earlier version names the bundle alone: whatever has
  // that name now may be a new one, and stays.
  return end != std::string::npos &&
         CurrentEnv()->GetFileInfo(text.substr(0, name_end), &info) == kIoOk && info.is_regular &&
         text.compare(name_end + 2, end - name_end - 2, BundleIdentity(info)) == 0;
}

// What stays of a stage is looked at again by the next import: a marked
// one tosses the packets still there (none that were tossed: each went as
// it was done), an unmarked one is removed again.
void RemoveBundleStage(const std::string& stage) {
  // The mark goes first: a stage that lost some of its packets must never
  // be taken for one that holds its whole bundle.
  const std::string marker = stage + kStageMarker;
  if (FileExist(marker) && CurrentEnv()->DeleteFile(marker) != kIoOk) return;
  for (const DirEntry& e : ListDirectory(stage))
    if (!e.is_dir) (void)CurrentEnv()->DeleteFile(stage + e.name);
  (void)CurrentEnv()->RemoveDir(StripRight(stage, '/'));
}

}  // namespace kelvo
