// TArchiveRec is one archiver of "archive.dat" (281 bytes, no header,
// shared with the BBS): the archive type it handles and the command
// templates that pack and unpack. In a template "%1" stands for the
// archive, "%2" for the files or mask, "%3" for the work directory; a
// template "@TEXTDIZ" is the built-in FILE_ID.DIZ extraction from a text
// file, any other beginning with "@" (or an empty one) means no command.
#ifndef KELVO_DATA_ARCHIVE_H_
#define KELVO_DATA_ARCHIVE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/pstring.h"

namespace kelvo {

enum TArcDirection : uint8_t { adPack = 1, adUnpack = 2 };

// OSType values this program uses; entries for other systems are ignored.
constexpr uint8_t kArcOsAny = 0;
constexpr uint8_t kArcOsThis = 3;

#pragma pack(push, 1)
struct TArchiveRec {
  uint8_t OSType;             // 0: kArcOsAny or kArcOsThis, else ignored
  uint8_t Active;             // 1: 0 = switched off
  uint8_t Reserved2[31];
  PStr<4> Ext;                // 33: archive type, e.g. "ZIP"
  PStr<80> PackCmd;           // 38
  PStr<80> UnpackCmd;         // 119
  uint8_t Reserved200[81];    // a third template the BBS uses
};
#pragma pack(pop)

static_assert(sizeof(TArchiveRec) == 281);
static_assert(offsetof(TArchiveRec, Active) == 1);
static_assert(offsetof(TArchiveRec, Reserved2) == 2);
static_assert(offsetof(TArchiveRec, Ext) == 33);
static_assert(offsetof(TArchiveRec, PackCmd) == 38);
static_assert(offsetof(TArchiveRec, UnpackCmd) == 119);
static_assert(offsetof(TArchiveRec, Reserved200) == 200);

// "archive.dat" in the data directory.
std::string ArchiversFileName();

// The first active entry for this system whose Ext, upper-cased, equals
// the type upper-cased. False when there is none or the file cannot be read.
bool FindArchiver(const std::string& type, TArchiveRec& rec);

}  // namespace kelvo

#endif  // KELVO_DATA_ARCHIVE_H_
