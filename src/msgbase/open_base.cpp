#include "msgbase/open_base.h"

#include "common/paths.h"
#include "runner/globals.h"

namespace kelvo {

std::unique_ptr<TJamBase> OpenOrCreateBase(const TMsgBaseRec& base) {
  auto jam = std::make_unique<TJamBase>();
  jam->SetBasePath(MsgBasePath(base));
  jam->SetSpillFile(TempPath + "msgbuf.tmp");
  if (jam->OpenBase()) return jam;
  if (FileSizeOf(FindFileCaseless(jam->BasePath() + ".jhr")) >= static_cast<int64_t>(kJamHeaderInfoSize)) {
    return nullptr;
  }
  if (jam->CreateBase() && jam->OpenBase()) return jam;
  return nullptr;
}

}  // namespace kelvo
