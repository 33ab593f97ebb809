// TEchoNodeRec is one FTN node the BBS exchanges mail and files with, as
// "echonode.dat" keeps it (901 bytes, no header). The BBS maintains the
// file; this program looks nodes up by address, index and routing mask, and
// rewrites single records in place (bundle state, archive type, AreaFix
// password). The byte ranges it does not use are carried back unchanged.
#ifndef KELVO_DATA_ECHO_NODE_H_
#define KELVO_DATA_ECHO_NODE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/pstring.h"
#include "data/record_file.h"
#include "common/net_address.h"

namespace kelvo {

enum TNodeFlavour : uint8_t { nfNormal = 0, nfCrash = 1, nfDirect = 2, nfHold = 3 };

#pragma pack(push, 1)
struct TEchoNodeRec {
  int32_t Index;               // 0: permanent number, used by link files
  uint8_t Reserved4[36];
  uint8_t Active;              // 40
  TNetAddress Address;         // 41
  PStr<8> Domain;              // 49
  PStr<4> ArcType;             // 58: empty = raw packets
  uint8_t Flavour;             // 63: TNodeFlavour
  uint8_t Reserved64[295];
  uint16_t MaxPktKB;           // 359: 0 = no limit
  uint8_t Reserved361[49];
  PStr<128> RouteMasks;        // 410
  PStr<20> FixPassword;        // 539: AreaFix and FileFix
  uint8_t Reserved560[122];
  uint8_t LastBundleDay;       // 682: 0 = Sunday
  char LastBundleSeq;          // 683: "0".."9", "a".."z"
  uint8_t Reserved684;
  uint16_t MaxArcKB;           // 685: 0 = no limit
  PStr<8> PktPassword;         // 687
  uint8_t UseFileBox;          // 696
  PStr<60> FileBox;            // 697
  PStr<142> TicPassword;       // 758: runs to the end of the record
};
#pragma pack(pop)

static_assert(sizeof(TEchoNodeRec) == 901);
static_assert(offsetof(TEchoNodeRec, Reserved4) == 4);
static_assert(offsetof(TEchoNodeRec, Active) == 40);
static_assert(offsetof(TEchoNodeRec, Address) == 41);
static_assert(offsetof(TEchoNodeRec, Domain) == 49);
static_assert(offsetof(TEchoNodeRec, ArcType) == 58);
static_assert(offsetof(TEchoNodeRec, Flavour) == 63);
static_assert(offsetof(TEchoNodeRec, Reserved64) == 64);
static_assert(offsetof(TEchoNodeRec, MaxPktKB) == 359);
static_assert(offsetof(TEchoNodeRec, Reserved361) == 361);
static_assert(offsetof(TEchoNodeRec, RouteMasks) == 410);
static_assert(offsetof(TEchoNodeRec, FixPassword) == 539);
static_assert(offsetof(TEchoNodeRec, Reserved560) == 560);
static_assert(offsetof(TEchoNodeRec, LastBundleDay) == 682);
static_assert(offsetof(TEchoNodeRec, LastBundleSeq) == 683);
static_assert(offsetof(TEchoNodeRec, Reserved684) == 684);
static_assert(offsetof(TEchoNodeRec, MaxArcKB) == 685);
static_assert(offsetof(TEchoNodeRec, PktPassword) == 687);
static_assert(offsetof(TEchoNodeRec, UseFileBox) == 696);
static_assert(offsetof(TEchoNodeRec, FileBox) == 697);
static_assert(offsetof(TEchoNodeRec, TicPassword) == 758);

// "echonode.dat" in the data directory.
std::string EchoNodesFileName();

// The first node whose AddrToStr(Address) equals text exactly (so a node
// with point 0 answers to 2:500/10, not to 2:500/10.0); rec is all zero
// bytes when there is none. kFailed when "echonode.dat" cannot be read: a
// node is then never taken for a stranger.
TFound LookupNodeByAddress(const std::string& text, TEchoNodeRec& rec);
bool FindNodeByAddress(const std::string& text, TEchoNodeRec& rec);
// The first node with the net, node and point of addr in any zone; rec
// untouched when none.
bool FindNodeInAnyZone(const TNetAddress& addr, TEchoNodeRec& rec);
// The first node with that Index; rec untouched when none.
TFound LookupNodeByIndex(int32_t index, TEchoNodeRec& rec);
bool FindNodeByIndex(int32_t index, TEchoNodeRec& rec);
// The first node, active or not, whose RouteMasks match addr; rec
// untouched when none.
bool FindRouteNode(const TNetAddress& addr, TEchoNodeRec& rec);
// Overwrites the first record with rec's Index with rec. The byte ranges
// this program does not use keep what the file holds, whatever rec carries.
// False when the file cannot be opened, no record has the index, or the
// write failed.
[[nodiscard]] bool UpdateNode(const TEchoNodeRec& rec);

// A list of address masks: blank-separated masks, each optionally followed
// directly by "!" and masks it excludes. An empty list matches nothing.
bool MatchRouteMasks(const std::string& list, const TNetAddress& addr);
// One mask zone:net/node.point; an empty or "*" part matches anything, and
// a mask without ":" matches every address.
bool MatchAddressMask(const std::string& mask, const TNetAddress& addr);

}  // namespace kelvo

#endif  // KELVO_DATA_ECHO_NODE_H_
