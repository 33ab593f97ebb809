// The FTN packet as this system reads and writes it: a 58-byte packet header
// (type 2 with the type 2+ capability word), packed messages that each start
// with a 34-byte message header, and two zero bytes at the end. Also the
// message identity used for duplicate detection and the kludge texts this
// system writes.
#ifndef KELVO_ECHOMAIL_PKT_TYPES_H_
#define KELVO_ECHOMAIL_PKT_TYPES_H_

#include <cstddef>
#include <cstdint>

namespace kelvo {

#pragma pack(push, 1)
struct TPktHeader {
  uint16_t OrigNode;      // 0
  uint16_t DestNode;      // 2
  uint16_t Year;          // 4
  uint16_t Month;         // 6: 0 = January
  uint16_t Day;           // 8
  uint16_t Hour;          // 10
  uint16_t Minute;        // 12
  uint16_t Second;        // 14
  uint16_t Baud;          // 16
  uint16_t PktVer;        // 18: always 2
  uint16_t OrigNet;       // 20
  uint16_t DestNet;       // 22
  uint8_t ProdCodeLo;     // 24
  uint8_t ProdRevMajor;   // 25
  char Password[8];       // 26: NUL-padded
  uint16_t QMOrigZone;    // 34
  uint16_t QMDestZone;    // 36
  uint16_t AuxNet;        // 38
  uint16_t CapWordCopy;   // 40: 0x0100 in a type 2+ packet
  uint8_t ProdCodeHi;     // 42
  uint8_t ProdRevMinor;   // 43
  uint16_t CapWord;       // 44: 0x0001 in a type 2+ packet
  uint16_t OrigZone;      // 46
  uint16_t DestZone;      // 48
  uint16_t OrigPoint;     // 50
  uint16_t DestPoint;     // 52
  uint8_t ProdData[4];    // 54
};

struct TPktMsgHeader {
  uint16_t MsgType;    // 0: 2
  uint16_t OrigNode;   // 2
  uint16_t DestNode;   // 4
  uint16_t OrigNet;    // 6
  uint16_t DestNet;    // 8
  uint16_t Attribute;  // 10: FTS-0001 bits
  uint16_t Cost;       // 12
  char DateTime[20];   // 14: "DD NNN YY  HH:II:SS", NUL, zeros
};

// A message's identity: two equal keys mean the same message.
struct TDupeKey {
  uint32_t HeaderCrc;
  uint32_t BodyCrc;
  bool operator==(const TDupeKey&) const = default;
};
#pragma pack(pop)

static_assert(sizeof(TPktHeader) == 58);
static_assert(offsetof(TPktHeader, Baud) == 16);
static_assert(offsetof(TPktHeader, PktVer) == 18);
static_assert(offsetof(TPktHeader, OrigNet) == 20);
static_assert(offsetof(TPktHeader, ProdCodeLo) == 24);
static_assert(offsetof(TPktHeader, Password) == 26);
static_assert(offsetof(TPktHeader, QMOrigZone) == 34);
static_assert(offsetof(TPktHeader, AuxNet) == 38);
static_assert(offsetof(TPktHeader, CapWordCopy) == 40);
static_assert(offsetof(TPktHeader, ProdCodeHi) == 42);
static_assert(offsetof(TPktHeader, CapWord) == 44);
static_assert(offsetof(TPktHeader, OrigZone) == 46);
static_assert(offsetof(TPktHeader, OrigPoint) == 50);
static_assert(offsetof(TPktHeader, ProdData) == 54);
static_assert(sizeof(TPktMsgHeader) == 34);
static_assert(offsetof(TPktMsgHeader, Attribute) == 10);
static_assert(offsetof(TPktMsgHeader, DateTime) == 14);
static_assert(sizeof(TDupeKey) == 8);

constexpr size_t kPktHeaderSize = sizeof(TPktHeader);
constexpr size_t kPktMsgHeaderSize = sizeof(TPktMsgHeader);

constexpr uint16_t kPktVersion = 2;
constexpr uint8_t kPktProductCode = 0xFE;
constexpr uint16_t kCapWord = 0x0001;
constexpr uint16_t kCapWordCopy = 0x0100;
constexpr uint16_t kPktMsgType = 2;
// The origin net of a type 2+ packet from a point that gives its boss's
// net in AuxNet (FSC-0048).
constexpr uint16_t kPointNet = 0xFFFF;

// FTS-0001 message attribute bits.
constexpr uint16_t kPktAttrPrivate = 0x0001;
constexpr uint16_t kPktAttrCrash = 0x0002;
constexpr uint16_t kPktAttrReceived = 0x0004;
constexpr uint16_t kPktAttrKillSent = 0x0080;
constexpr uint16_t kPktAttrLocal = 0x0100;
constexpr uint16_t kPktAttrHold = 0x0200;

// A message read from a packet keeps all its lines, each whole, however
// many and however long. A reply composed here (AddLine) holds at most
// 10000 lines of at most 79 characters.
constexpr int kPktReplyMaxLines = 10000;
constexpr size_t kPktReplyLineMax = 79;
constexpr size_t kPktToNameMax = 50;
constexpr size_t kPktFromNameMax = 50;
constexpr size_t kPktSubjectMax = 80;
constexpr size_t kPktAreaTagMax = 60;
// What a written packet holds of them at most (FTS-0001: 36 and 72 bytes
// with the NUL).
constexpr size_t kPktNameLimit = 35;
constexpr size_t kPktSubjectLimit = 71;
constexpr size_t kPktPasswordMax = 8;

// The program's name and version as its kludges carry them.
constexpr const char* kTidKludge = "\x01TID: Pelmar BBS 1.12 A9";
constexpr const char* kViaProgram = "Pelmar 1.12 A9";

constexpr const char* kNetmailTag = "NETMAIL";

// The netmail addressing kludges (FTS-4001), each followed by its value:
// INTL the destination and origin systems (zone:net/node), TOPT and FMPT
// their points. (The 01 stands apart: "\x01FMPT" would be the byte 0x1F.)
constexpr const char* kIntlKludge = "\x01" "INTL ";
constexpr const char* kToptKludge = "\x01" "TOPT ";
constexpr const char* kFmptKludge = "\x01" "FMPT ";

}  // namespace kelvo

#endif  // KELVO_ECHOMAIL_PKT_TYPES_H_
