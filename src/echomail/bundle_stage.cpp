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

TResult MarkBundleStage(const std::string& stage, const std::string& bundle) {
  const std::string marker = stage + kStageMarker;
  TSharedFile f(marker);
  if (!RewriteShared(f, 1, kShareExclusive)) return TResult::Fail(LastFileError, "create", marker);
  std::string text = bundle + "\r\n";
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
  size_t end = text.find("\r\n");
  // Only a marker written whole counts.
  return end == std::string::npos ? "" : text.substr(0, end);
}

// What stays of a stage is looked at again by the next import: a marked
// one tosses the packets still there (none that were tossed: each went as
// it was done), an unmarked one is removed again.
void RemoveBundleStage(const std::string& stage) {
  for (const DirEntry& e : ListDirectory(stage))
    if (!e.is_dir) (void)CurrentEnv()->DeleteFile(stage + e.name);
  (void)CurrentEnv()->RemoveDir(StripRight(stage, '/'));
}

}  // namespace kelvo
