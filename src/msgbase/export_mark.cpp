/*
 * Finds, reads and writes a base's export mark, opening and closing the file within each call and
 * returning kIoOk or an error code.
 */
#include "msgbase/export_mark.h"

#include <cstring>

#include "common/file_access.h"
#include "common/paths.h"

namespace kelvo {

std::string ExportMarkName(const TMsgBaseRec& base) {
  return FindFileCaseless(MsgBasePath(base) + kExportMarkExt);
}

int ReadExportMark(const std::string& name, bool* exists, uint32_t* mark) {
  *exists = false;
  *mark = 0;
  TSharedFile f(name);
  if (!ResetShared(f, 1, kShareFull)) {
    return LastFileError == kIoFileNotFound || LastFileError == kIoPathNotFound ? kIoOk
                                                                                 : LastFileError;
  }
  *exists = true;
  uint8_t bytes[4] = {0, 0, 0, 0};
  size_t got = 0;
  int rc = BlockReadShared(f, bytes, sizeof bytes, &got) ? kIoOk : LastFileError;
  // A file of three bytes leaves *mark at 0, though *exists is true and the result is kIoOk.
  if (rc == kIoOk && got == sizeof bytes) std::memcpy(mark, bytes, sizeof bytes);
  f.Close();
  return rc;
}

int WriteExportMark(const std::string& name, uint32_t mark) {
  TSharedFile f(name);
  if (!RewriteShared(f, 1, kShareFull)) return LastFileError;
  size_t wrote = 0;
  int rc = BlockWriteShared(f, &mark, sizeof mark, &wrote) ? kIoOk : LastFileError;
  // A write that reports success but stores fewer than four bytes still counts as a failure.
  if (rc == kIoOk && wrote != sizeof mark) rc = kIoDiskWrite;
  int close_rc = f.Close();
  // The earlier error wins; a close error shows only after a complete write.
  return rc != kIoOk ? rc : close_rc;
}

}  // namespace kelvo
