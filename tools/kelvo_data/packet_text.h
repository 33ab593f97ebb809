// The readable form of an FTN packet: what "dump" prints for a packet and
// what "packet" reads to write one. A description is a list of lines:
//
//   packet                      starts the packet header
//   from 2:500/1                packet origin (a point is kept, type 2+)
//   to 2:500/10                 packet destination
//   password SECRET             at most 8 characters; none when absent
//   date 2026-03-05 13:04:59    when the packet was started (default: now)
//   message                     starts a message
//   to-name All / from-name Sysop / subject Hello
//   orig 2:500/1 / dest 2:500/10  net and node of the message header
//                               (default: the packet's addresses)
//   attr 0x0101                 attribute bits (hex with 0x, or decimal)
//   date 05 Mar 26  13:04:59    the message date as the packet holds it
//   area TEST                   writes "AREA:TEST" as the first text line
//   text                        the text lines follow, up to a line "."
//
// In text, "^A" at the start of a line stands for the kludge byte 0x01 and a
// line that begins with "." is written with a second "." in front. Lines
// beginning with "#" outside a text are comments.
#ifndef KELVO_TOOLS_KELVO_DATA_PACKET_TEXT_H_
#define KELVO_TOOLS_KELVO_DATA_PACKET_TEXT_H_

#include <string>
#include <string_view>
#include <vector>

namespace kelvo::data_tool {

std::string KludgeToText(std::string_view line);
std::string TextToKludge(std::string_view line);

}  // namespace kelvo::data_tool

#endif  // KELVO_TOOLS_KELVO_DATA_PACKET_TEXT_H_
