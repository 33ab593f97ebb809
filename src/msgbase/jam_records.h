// The records of a JAM message base as they lie in its files: the header
// info at the start of ".jhr", the fixed message header and the subfield
// head that follow it there, the ".jdx" index entry and the ".jlr"
// last-read record, with the attribute bits and subfield kinds this program
// sets or tests. Every number is little-endian, as the files keep them.
#ifndef KELVO_MSGBASE_JAM_RECORDS_H_
#define KELVO_MSGBASE_JAM_RECORDS_H_

#include <bit>
#include <cstddef>
#include <cstdint>

namespace kelvo {

static_assert(std::endian::native == std::endian::little,
              "JAM records are read and written as they lie in memory");

#pragma pack(push, 1)
struct TJamHeaderInfo {
  char Signature[4];      // "JAM" and a zero byte
  uint32_t DateCreated;   // seconds since 1970 on the local clock
  uint32_t ModCounter;    // raised by every save and delete
  uint32_t ActiveMsgs;
  uint32_t PasswordCrc;
  uint32_t BaseMsgNum;    // number of the first index entry
  uint8_t Reserved[1000];
};

struct TJamMsgHeader {
  char Signature[4];
  uint16_t Revision;
  uint16_t ReservedWord;
  uint32_t SubfieldLen;   // bytes of subfields after the fixed header
  uint32_t TimesRead;
  uint32_t MsgIdCrc;
  uint32_t ReplyCrc;
  uint32_t ReplyTo;
  uint32_t Reply1st;
  uint32_t ReplyNext;
  uint32_t DateWritten;
  uint32_t DateReceived;
  uint32_t DateProcessed;
  uint32_t MsgNum;
  uint32_t Attribute;
  uint32_t Attribute2;
  uint32_t TxtOffset;     // in ".jdt"
  uint32_t TxtLen;
  uint32_t PasswordCrc;
  uint32_t Cost;
};

struct TJamSubfieldHead {
  uint16_t LoId;    // the kind
  uint16_t HiId;    // written 0, ignored on reading
  uint32_t DatLen;  // bytes of data that follow
};

struct TJamIndexRec {
  uint32_t ToCrc;      // JamCrc of the To name as stored
  uint32_t HdrOffset;  // of the message header in ".jhr"
};

struct TJamLastReadRec {
  uint32_t UserCrc;    // JamCrc of the lower-cased user name
  uint32_t UserId;
  uint32_t LastReadMsg;
  uint32_t HighReadMsg;
};
#pragma pack(pop)

static_assert(sizeof(TJamHeaderInfo) == 1024);
static_assert(offsetof(TJamHeaderInfo, DateCreated) == 4);
static_assert(offsetof(TJamHeaderInfo, ModCounter) == 8);
static_assert(offsetof(TJamHeaderInfo, ActiveMsgs) == 12);
static_assert(offsetof(TJamHeaderInfo, PasswordCrc) == 16);
static_assert(offsetof(TJamHeaderInfo, BaseMsgNum) == 20);
static_assert(offsetof(TJamHeaderInfo, Reserved) == 24);

static_assert(sizeof(TJamMsgHeader) == 76);
static_assert(offsetof(TJamMsgHeader, Revision) == 4);
static_assert(offsetof(TJamMsgHeader, SubfieldLen) == 8);
static_assert(offsetof(TJamMsgHeader, TimesRead) == 12);
static_assert(offsetof(TJamMsgHeader, MsgIdCrc) == 16);
static_assert(offsetof(TJamMsgHeader, ReplyCrc) == 20);
static_assert(offsetof(TJamMsgHeader, ReplyTo) == 24);
static_assert(offsetof(TJamMsgHeader, Reply1st) == 28);
static_assert(offsetof(TJamMsgHeader, ReplyNext) == 32);
static_assert(offsetof(TJamMsgHeader, DateWritten) == 36);
static_assert(offsetof(TJamMsgHeader, DateReceived) == 40);
static_assert(offsetof(TJamMsgHeader, DateProcessed) == 44);
static_assert(offsetof(TJamMsgHeader, MsgNum) == 48);
static_assert(offsetof(TJamMsgHeader, Attribute) == 52);
static_assert(offsetof(TJamMsgHeader, Attribute2) == 56);
static_assert(offsetof(TJamMsgHeader, TxtOffset) == 60);
static_assert(offsetof(TJamMsgHeader, TxtLen) == 64);
static_assert(offsetof(TJamMsgHeader, PasswordCrc) == 68);
static_assert(offsetof(TJamMsgHeader, Cost) == 72);

static_assert(sizeof(TJamSubfieldHead) == 8);
static_assert(offsetof(TJamSubfieldHead, HiId) == 2);
static_assert(offsetof(TJamSubfieldHead, DatLen) == 4);
static_assert(sizeof(TJamIndexRec) == 8);
static_assert(offsetof(TJamIndexRec, HdrOffset) == 4);
static_assert(sizeof(TJamLastReadRec) == 16);
static_assert(offsetof(TJamLastReadRec, UserId) == 4);
static_assert(offsetof(TJamLastReadRec, LastReadMsg) == 8);
static_assert(offsetof(TJamLastReadRec, HighReadMsg) == 12);

constexpr size_t kJamHeaderInfoSize = sizeof(TJamHeaderInfo);
constexpr size_t kJamMsgHeaderSize = sizeof(TJamMsgHeader);
constexpr uint32_t kJamNoCrc = 0xFFFFFFFF;

// Attribute bits.
constexpr uint32_t kJamLocal = 0x00000001;
constexpr uint32_t kJamInTransit = 0x00000002;
constexpr uint32_t kJamPrivate = 0x00000004;
constexpr uint32_t kJamRead = 0x00000008;
constexpr uint32_t kJamSent = 0x00000010;
constexpr uint32_t kJamKillSent = 0x00000020;
constexpr uint32_t kJamArchiveSent = 0x00000040;
constexpr uint32_t kJamHold = 0x00000080;
constexpr uint32_t kJamCrash = 0x00000100;
constexpr uint32_t kJamImmediate = 0x00000200;
constexpr uint32_t kJamDirect = 0x00000400;
constexpr uint32_t kJamGate = 0x00000800;
constexpr uint32_t kJamFileRequest = 0x00001000;
constexpr uint32_t kJamFileAttach = 0x00002000;
constexpr uint32_t kJamTruncFile = 0x00004000;
constexpr uint32_t kJamKillFile = 0x00008000;
constexpr uint32_t kJamReceiptReq = 0x00010000;
constexpr uint32_t kJamConfirmReq = 0x00020000;
constexpr uint32_t kJamOrphan = 0x00040000;
constexpr uint32_t kJamEncrypt = 0x00080000;
constexpr uint32_t kJamCompress = 0x00100000;
constexpr uint32_t kJamEscaped = 0x00200000;
constexpr uint32_t kJamFPU = 0x00400000;
constexpr uint32_t kJamTypeLocal = 0x00800000;
constexpr uint32_t kJamTypeEcho = 0x01000000;
constexpr uint32_t kJamTypeNet = 0x02000000;
constexpr uint32_t kJamNoDisp = 0x20000000;
constexpr uint32_t kJamLocked = 0x40000000;
constexpr uint32_t kJamDeleted = 0x80000000;

// Subfield kinds.
enum TJamSubfieldKind : uint16_t {
  jsOrigAddr = 0,
  jsDestAddr = 1,
  jsSender = 2,
  jsRecipient = 3,
  jsMsgId = 4,
  jsReply = 5,
  jsSubject = 6,
  jsPid = 7,
  jsTrace = 8,
  jsFileRequest = 11,
  jsKludge = 2000,
  jsSeenBy = 2001,
  jsPath = 2002,
  jsFlags = 2003,
  jsTzUtc = 2004,
};

}  // namespace kelvo

#endif  // KELVO_MSGBASE_JAM_RECORDS_H_
