/*
 * Stores one message number per base in a small file of its own, building its bytes by shifts in
 * both directions so that the host's byte order plays no part.
 */
#include "echomail/export_mark.h"

#include "common/file_access.h"

namespace kelvo {

std::string ExportMarkName(const TMsgBaseRec& base) { return MsgBasePath(base) + ".xlr"; }

uint32_t ReadExportMark(const TMsgBaseRec& base) {
  TSharedFile f(ExportMarkName(base));
  if (!ResetShared(f, 1, kShareReadOnly)) return 0;
  uint8_t bytes[4] = {};
  size_t got = 0;
  bool ok = BlockReadShared(f, bytes, sizeof bytes, &got) && got == sizeof bytes;
  f.Close();
  if (!ok) return 0;
  // A mark of 300 is stored as 44, 1, 0, 0 and read back as 44 + 1 * 256.
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

bool WriteExportMark(const TMsgBaseRec& base, uint32_t mark) {
  TSharedFile f(ExportMarkName(base));
  if (!RewriteShared(f, 1, kShareFull)) return false;
  const uint8_t bytes[4] = {static_cast<uint8_t>(mark), static_cast<uint8_t>(mark >> 8),
                            static_cast<uint8_t>(mark >> 16), static_cast<uint8_t>(mark >> 24)};
  size_t wrote = 0;
  bool ok = BlockWriteShared(f, bytes, sizeof bytes, &wrote) && wrote == sizeof bytes;
  // Close stands before ok so that the file is closed after a short write too.
  return f.Close() == 0 && ok;
}

}  // namespace kelvo
