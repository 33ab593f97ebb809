#include "msgbase/open_base.h"

#include "common/paths.h"
#include "data/at_rest_files.h"
#include "runner/globals.h"
#include "runner/status.h"

namespace kelvo {

namespace {

// A header file that is missing or too short to hold the header info, beside
// texts, an index or last-read records: a damaged base, not a new one.
bool OtherFilesHoldData(const std::string& path) {
  for (const char* ext : {".jdt", ".jdx", ".jlr"}) {
    if (FileSizeOf(FindFileCaseless(path + ext)) > 0) return true;
  }
  return false;
}

}  // namespace

std::unique_ptr<TJamBase> OpenOrCreateBase(const TMsgBaseRec& base) {
  auto jam = std::make_unique<TJamBase>();
  jam->SetBasePath(MsgBasePath(base));
  jam->SetSpillFile(TempPath + kSpillFileName);
  if (jam->OpenBase()) return jam;
  const int64_t jhr_size = FileSizeOf(FindFileCaseless(jam->BasePath() + ".jhr"));
  if (jhr_size >= static_cast<int64_t>(kJamHeaderInfoSize)) return nullptr;
  if (OtherFilesHoldData(jam->BasePath())) {
    WriteLog(1, '!', "   Base " + jam->BasePath() +
                         ": its .jhr is missing or damaged while its other files hold data; "
                         "left alone");
    return nullptr;
  }
  if (jam->CreateBase() && jam->OpenBase()) return jam;
  return nullptr;
}

}  // namespace kelvo
