/*
 * Decides whether a base is opened, created or left alone, by trying to open it first and then
 * judging its files by their sizes.
 */
#include "msgbase/open_base.h"

#include "common/paths.h"
#include "data/at_rest_files.h"
#include "runner/globals.h"
#include "runner/status.h"

namespace kelvo {

bool BaseFilesBesideHeaderHoldData(const std::string& base_path) {
  for (const char* ext : {".jdt", ".jdx", ".jlr"}) {
    if (FileSizeOf(FindFileCaseless(base_path + ext)) > 0) return true;
  }
  return false;
}

std::unique_ptr<TJamBase> OpenOrCreateBase(const TMsgBaseRec& base) {
  auto jam = std::make_unique<TJamBase>();
  jam->SetBasePath(MsgBasePath(base));
  jam->SetSpillFile(TempPath + kSpillFileName);
  if (jam->OpenBase()) return jam;
  const int64_t jhr_size = FileSizeOf(FindFileCaseless(jam->BasePath() + ".jhr"));
  // Size alone decides here, not content: a header file of at least kJamHeaderInfoSize bytes ends
  // the attempt without a log line, while a shorter one goes on to the check of the files beside
  // it.
  if (jhr_size >= static_cast<int64_t>(kJamHeaderInfoSize)) return nullptr;
  if (BaseFilesBesideHeaderHoldData(jam->BasePath())) {
    WriteLog(1, '!', "   Base " + jam->BasePath() +
                         ": its .jhr is missing or damaged while its other files hold data; "
                         "left alone");
    return nullptr;
  }
  if (jam->CreateBase() && jam->OpenBase()) return jam;
  return nullptr;
}

}  // namespace kelvo
