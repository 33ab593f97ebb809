// TMsgBaseRec is one message base of the BBS as "mbases.dat" keeps it (640
// bytes, no header, shared with the BBS), and the list operations the
// processes share: lookups by permanent index, echo tag and file name, the
// next free index, appending, and the netmail base for a zone. Every
// operation opens the file itself and closes it before it returns.
#ifndef KELVO_DATA_MSG_BASE_H_
#define KELVO_DATA_MSG_BASE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/pstring.h"
#include "data/record_file.h"

namespace kelvo {

enum TMsgNetType : uint8_t { ntLocal = 0, ntEchoMail = 1, ntNewsGroup = 2, ntNetMail = 3 };

enum TMsgBaseFlags : uint32_t {
  mbfUseRealName = 1,
  mbfKillKludge = 2,
  mbfUseAutoSig = 4,
  mbfPrivate = 16,
  mbfNoLinking = 32,
};

#pragma pack(push, 1)
struct TMsgBaseRec {
  PStr<40> Name;               // 0: may carry pipe colour codes
  PStr<13> ShortName;          // 41
  PStr<60> NewsGroupName;      // 55
  PStr<40> FileName;           // 116: JAM file name, no extension
  PStr<80> Path;               // 157: directory of the JAM files, with separator
  uint8_t Reserved238;
  uint8_t NetType;             // 239: TMsgNetType
  uint8_t Reserved240[2];
  PStr<30> AcsList;            // 242
  PStr<30> AcsRead;            // 273
  PStr<30> AcsPost;            // 304
  PStr<30> AcsNews;            // 335
  PStr<30> AcsSysop;           // 366
  uint8_t Reserved397[31];
  uint8_t DisplayColors[5];    // 428
  uint8_t NetAddrIndex;        // 433: system address 1..30
  PStr<50> Origin;             // 434
  uint8_t NewScan;             // 485
  uint8_t QwkScan;             // 486
  uint16_t MaxMsgs;            // 487: 0 = no limit
  uint16_t MaxMsgsAge;         // 489: days, 0 = no limit
  PStr<20> HeaderFile;         // 491
  PStr<20> ReadTemplate;       // 512
  PStr<20> IndexTemplate;      // 533
  uint16_t Index;              // 554: permanent number
  uint32_t Flags;              // 556: TMsgBaseFlags
  uint32_t Created;            // 560: DOS packed date and time
  PStr<40> EchoTag;            // 564
  uint32_t NetLinkId;          // 605
  uint16_t QwkNetArea;         // 609
  uint8_t Reserved611[29];
};
#pragma pack(pop)

static_assert(sizeof(TMsgBaseRec) == 640);
static_assert(offsetof(TMsgBaseRec, ShortName) == 41);
static_assert(offsetof(TMsgBaseRec, NewsGroupName) == 55);
static_assert(offsetof(TMsgBaseRec, FileName) == 116);
static_assert(offsetof(TMsgBaseRec, Path) == 157);
static_assert(offsetof(TMsgBaseRec, Reserved238) == 238);
static_assert(offsetof(TMsgBaseRec, NetType) == 239);
static_assert(offsetof(TMsgBaseRec, Reserved240) == 240);
static_assert(offsetof(TMsgBaseRec, AcsList) == 242);
static_assert(offsetof(TMsgBaseRec, AcsRead) == 273);
static_assert(offsetof(TMsgBaseRec, AcsPost) == 304);
static_assert(offsetof(TMsgBaseRec, AcsNews) == 335);
static_assert(offsetof(TMsgBaseRec, AcsSysop) == 366);
static_assert(offsetof(TMsgBaseRec, Reserved397) == 397);
static_assert(offsetof(TMsgBaseRec, DisplayColors) == 428);
static_assert(offsetof(TMsgBaseRec, NetAddrIndex) == 433);
static_assert(offsetof(TMsgBaseRec, Origin) == 434);
static_assert(offsetof(TMsgBaseRec, NewScan) == 485);
static_assert(offsetof(TMsgBaseRec, QwkScan) == 486);
static_assert(offsetof(TMsgBaseRec, MaxMsgs) == 487);
static_assert(offsetof(TMsgBaseRec, MaxMsgsAge) == 489);
static_assert(offsetof(TMsgBaseRec, HeaderFile) == 491);
static_assert(offsetof(TMsgBaseRec, ReadTemplate) == 512);
static_assert(offsetof(TMsgBaseRec, IndexTemplate) == 533);
static_assert(offsetof(TMsgBaseRec, Index) == 554);
static_assert(offsetof(TMsgBaseRec, Flags) == 556);
static_assert(offsetof(TMsgBaseRec, Created) == 560);
static_assert(offsetof(TMsgBaseRec, EchoTag) == 564);
static_assert(offsetof(TMsgBaseRec, NetLinkId) == 605);
static_assert(offsetof(TMsgBaseRec, QwkNetArea) == 609);
static_assert(offsetof(TMsgBaseRec, Reserved611) == 611);

// "mbases.dat" in the data directory.
std::string MsgBasesFileName();
// Path + FileName: the JAM files, link file and export mark add extensions.
std::string MsgBasePath(const TMsgBaseRec& base);

// 0-based position of the first record with that Index (copied to rec);
// -1 when none has it or the file cannot be opened.
int32_t FindMsgBaseByIndex(int32_t index, TMsgBaseRec& rec);
// The first record whose EchoTag, upper-cased, equals tag exactly (callers
// pass it upper-cased). An empty tag names no area and never matches. rec is
// untouched when nothing matches.
bool FindMsgBaseByTag(const std::string& tag, TMsgBaseRec& rec);
// Some record's FileName equals name, ignoring case.
bool MsgBaseFileExists(const std::string& name);
// The lowest number, not below the record count, that no record's Index
// uses (0 for a missing or empty file); -1 when the file cannot be read.
int32_t NextMsgBaseIndex();
// Stamps Created with the current time and appends the record; false when
// it was not written whole.
[[nodiscard]] bool AppendMsgBase(TMsgBaseRec& rec);
// The netmail base whose address (NetAddrIndex) is in zone; else the last
// netmail base of the file; false when there is none. kFailed when the file
// cannot be read: a netmail must not be dropped for want of a base then.
TFound LookupNetmailBase(uint16_t zone, TMsgBaseRec& rec);
bool FindNetmailBase(uint16_t zone, TMsgBaseRec& rec);

}  // namespace kelvo

#endif  // KELVO_DATA_MSG_BASE_H_
