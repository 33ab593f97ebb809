// TFileBaseRec is one file area of the BBS as "fbases.dat" keeps it (495
// bytes, no header, shared with the BBS), with the list operations the file
// processes share. Each base has three listing files in the data directory,
// named after its FileName: ".dir" (TFileListRec entries), ".des" (their
// description lines) and ".dfx" (one FileNameCrc per ".dir" entry, the fast
// duplicate check). Every operation opens what it needs and closes it again.
#ifndef KELVO_DATA_FILE_BASE_H_
#define KELVO_DATA_FILE_BASE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/pstring.h"
#include "common/result.h"
#include "data/record_file.h"

namespace kelvo {

enum TFileBaseFlags : uint32_t {
  fbfShowUploader = 1,
  fbfFreeFiles = 4,
};

#pragma pack(push, 1)
struct TFileBaseRec {
  uint16_t Index;              // 0: permanent number
  PStr<40> Name;               // 2: may carry pipe colour codes
  PStr<60> FtpName;            // 43
  PStr<40> FileName;           // 104: base name of the listing and link files
  PStr<20> DispFile;           // 145
  PStr<20> Template;           // 166
  PStr<30> AcsList;            // 187
  PStr<30> AcsFtp;             // 218
  PStr<30> AcsDownload;        // 249
  PStr<30> AcsUpload;          // 280
  PStr<30> AcsHatch;           // 311
  PStr<30> AcsSysop;           // 342
  PStr<80> Path;               // 373: directory of the files, with separator
  uint8_t NewScan;             // 454
  uint32_t Flags;              // 455: TFileBaseFlags
  uint32_t Created;            // 459: DOS packed, 0 when not set
  uint8_t NetAddrIndex;        // 463: system address 1..30, 0 when not set
  PStr<30> EchoTag;            // 464: file echo tag
};
#pragma pack(pop)

static_assert(sizeof(TFileBaseRec) == 495);
static_assert(offsetof(TFileBaseRec, Name) == 2);
static_assert(offsetof(TFileBaseRec, FtpName) == 43);
static_assert(offsetof(TFileBaseRec, FileName) == 104);
static_assert(offsetof(TFileBaseRec, DispFile) == 145);
static_assert(offsetof(TFileBaseRec, Template) == 166);
static_assert(offsetof(TFileBaseRec, AcsList) == 187);
static_assert(offsetof(TFileBaseRec, AcsFtp) == 218);
static_assert(offsetof(TFileBaseRec, AcsDownload) == 249);
static_assert(offsetof(TFileBaseRec, AcsUpload) == 280);
static_assert(offsetof(TFileBaseRec, AcsHatch) == 311);
static_assert(offsetof(TFileBaseRec, AcsSysop) == 342);
static_assert(offsetof(TFileBaseRec, Path) == 373);
static_assert(offsetof(TFileBaseRec, NewScan) == 454);
static_assert(offsetof(TFileBaseRec, Flags) == 455);
static_assert(offsetof(TFileBaseRec, Created) == 459);
static_assert(offsetof(TFileBaseRec, NetAddrIndex) == 463);
static_assert(offsetof(TFileBaseRec, EchoTag) == 464);

// The ".dfx" value of a deleted entry (and the checksum of the empty name).
constexpr uint64_t DfxEmpty = ~uint64_t{0};

// CRC-64 of the name with a-z upper-cased: reflected, polynomial
// 0xAD93D23594C935A9, initial value all ones, no final exclusive-or.
uint64_t FileNameCrc(std::string_view name);

// "fbases.dat" in the data directory.
std::string FileBasesFileName();
// A listing file of the base: data directory + FileName + ext (".dir",
// ".des", ".dfx").
std::string FileBaseListName(const TFileBaseRec& base, std::string_view ext);

// The base's directory (Path) as the disk spells it, with its separator:
// a record written on a system that ignores case may spell it otherwise.
std::string FileBaseDir(const TFileBaseRec& base);

// The name's checksum is in the ".dfx" of base, or (all_bases) of any base
// of "fbases.dat". A missing ".dfx" holds nothing; one that cannot be read
// (or a list of bases that cannot) gives kFailed, never "no duplicate".
TFound LookupDupeFile(const TFileBaseRec& base, const std::string& name, bool all_bases);
bool IsDupeFile(const TFileBaseRec& base, const std::string& name, bool all_bases);
// Writes one ".dfx" value (DfxEmpty for an empty name) at the 0-based
// position, or at the end for -1, creating the file when needed; slots
// between the end and the position get the values of their ".dir" entries.
// A failure names the ".dfx" and the code.
TResult WriteDfxEntry(const TFileBaseRec& base, int64_t position, const std::string& name);
// Makes the base's ".dfx", empty, when it does not exist. An add calls it
// before it appends its ".dir" entry, so that one that stops between the
// entry and its value leaves a ".dfx" whose checks read on past its end.
TResult MakeDfx(const TFileBaseRec& base);
// The first record whose EchoTag, upper-cased, equals tag exactly (callers
// pass it upper-cased). An empty tag never matches; rec is untouched then.
// kFailed when "fbases.dat" cannot be read.
TFound LookupFileBaseByTag(const std::string& tag, TFileBaseRec& rec);
// The record whose Index is index.
TFound LookupFileBaseByIndex(int64_t index, TFileBaseRec& rec);
bool FindFileBaseByTag(const std::string& tag, TFileBaseRec& rec);
// Some record's FileName equals name, ignoring case.
TFound LookupFileBaseFileName(const std::string& name);
bool FileBaseFileExists(const std::string& name);
// The lowest number, not below the record count, that no Index uses; -1
// when "fbases.dat" cannot be read.
int32_t NextFileBaseIndex();
// Appends the record as it is (Created is the creator's business); a
// failure when it was not written whole.
TResult AppendFileBase(const TFileBaseRec& rec);

}  // namespace kelvo

#endif  // KELVO_DATA_FILE_BASE_H_
