// Names in the BinkleyTerm-style outbound: the 8-digit base names of nodes
// and points, mail packet and flow file extensions by flavour, ArcMail
// bundle names with their weekday codes and sequence characters, the zone
// and point directories, and the unique base names of link packets. All
// hexadecimal digits are lower case.
#ifndef KELVO_ECHOMAIL_OUTBOUND_NAMES_H_
#define KELVO_ECHOMAIL_OUTBOUND_NAMES_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "data/echo_node.h"
#include "common/net_address.h"

namespace kelvo {

// Point 0: net and node as one 8-digit number; otherwise the point.
std::string OutboundBaseName(const TNetAddress& addr);
// ".out", ".cut", ".dut", ".hut"; flavours above 3 are normal.
std::string MailPacketExt(uint8_t flavour);
// ".flo", ".clo", ".dlo", ".hlo"; flavours above 3 are normal.
std::string FlowFileExt(uint8_t flavour);
// The destination point as 8 digits, or the differences of net and node
// (origin minus destination, modulo 65536) as 4 digits each.
std::string ArcMailName(const TNetAddress& orig, const TNetAddress& dest);
// "su" .. "sa" for 0 (Sunday) .. 6.
std::string BundleDayCode(int day);
// "0".."9", "a".."z", then "0" again; anything else counts as "0".
char NextSequenceChar(char c);
bool IsSequenceChar(char c);
// The bundle name with the last character of its (lower-cased) extension
// advanced to the next sequence character.
std::string NextBundleName(std::string_view name);
// A base name unique to the hundredth of a second (and within this run):
// day of month, seconds since midnight and hundredths as one decimal
// number, written as 8 hexadecimal digits.
std::string UniquePktName();

// True when a system address of the node's zone and domain (without regard
// to case; an empty domain is the default one) is marked as its domain's
// home zone.
bool UsesHomeOutbound(const TNetAddress& addr, std::string_view domain);
// The node's outbound directory, with its trailing "/": the configured
// outbound for the home zone; for another zone of the default domain a
// sibling named like the outbound + "." + the zone in hex (at least 3
// digits, more for zones above 4095), where the mailer looks for it; for
// another domain a sibling named domain + "." + the zone, lower case.
// Points get their node's ".pnt" directory below it.
std::string NodeOutboundDir(const TNetAddress& addr, std::string_view domain);
bool UsesHomeOutbound(const TEchoNodeRec& node);
std::string NodeOutboundDir(const TEchoNodeRec& node);

}  // namespace kelvo

#endif  // KELVO_ECHOMAIL_OUTBOUND_NAMES_H_
