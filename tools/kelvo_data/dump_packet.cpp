// kelvo-data dump for FTN packets: the header fields, then every message
// with its names, date, addresses, area and text (kludges shown as "^A"),
// in the readable form that "kelvo-data packet" reads back.
#include <cstdio>

#include "commands.h"
#include "dumpers.h"
#include "common/paths.h"
#include "common/strings.h"
#include "echomail/pkt_reader.h"
#include "packet_text.h"

namespace kelvo::data_tool {
namespace {

std::string Hex4(unsigned v) { return "0x" + IntToHex(v, 4); }

// The remainder keeps the field two digits wide even for an impossible value in a damaged header:
// 123 prints as 23.
std::string TwoDigits(unsigned v) { return ZeroPad2(v % 100); }

void DumpHeader(const TPKTReader& r) {
  const TPktHeader& h = r.PktHeader;
  std::string text = "packet\n";
  text += "from " + AddrToStr(r.PktOrig) + "\n";
  text += "to " + AddrToStr(r.PktDest) + "\n";
  // The password is the node's secret: its length is shown, not the text.
  if (!r.PktPass.empty())
    text += "# password set (" + IntToStr(static_cast<int64_t>(r.PktPass.size())) +
            " characters, not shown)\n";
  // The packet header counts months from 0, so a stored 0 is printed as 01 and 11 as 12. The day
  // is stored as it is read.
  text += "date " + IntToStr(h.Year) + "-" + TwoDigits(h.Month + 1u) + "-" + TwoDigits(h.Day) +
          " " + TwoDigits(h.Hour) + ":" + TwoDigits(h.Minute) + ":" + TwoDigits(h.Second) + "\n";
  // The capability word and the zones are each stored twice in the header. Both copies are printed
  // unchanged, so that a disagreement between them shows.
  text += "# version " + IntToStr(h.PktVer) + ", capability words " + Hex4(h.CapWord) + "/" +
          Hex4(h.CapWordCopy) + ", product " + IntToHex(h.ProdCodeLo, 2) + "/" +
          IntToHex(h.ProdCodeHi, 2) + ", zones " + IntToStr(h.QMOrigZone) + "/" +
          IntToStr(h.OrigZone) + " to " + IntToStr(h.QMDestZone) + "/" + IntToStr(h.DestZone) + "\n";
  Out(text);
}

// Prints the message the reader holds at the moment, so it must run before the next ReadMessage.
void DumpMessage(const TPKTReader& r, int number) {
  const TPktMsgHeader& m = r.MsgHeader;
  std::string text = "\nmessage\n";
  text += "# number " + IntToStr(number) + ", type " + IntToStr(m.MsgType) + ", message origin " +
          AddrToStr(r.MsgOrig) + ", destination " + AddrToStr(r.MsgDest) + "\n";
  text += "to-name " + r.ToName + "\n";
  text += "from-name " + r.FromName + "\n";
  text += "subject " + r.Subject + "\n";
  // The message header gives only net and node, so the zone is taken from the packet's own
  // address. The addresses the reader settled on, MsgOrig and MsgDest, stand in the "#" line
  // above.
  text += "orig " + IntToStr(r.PktOrig.Zone) + ":" + IntToStr(m.OrigNet) + "/" + IntToStr(m.OrigNode) + "\n";
  text += "dest " + IntToStr(r.PktDest.Zone) + ":" + IntToStr(m.DestNet) + "/" + IntToStr(m.DestNode) + "\n";
  text += "attr " + Hex4(m.Attribute) + "\n";
  // DateTime is a field of fixed size, so its size is passed along as the limit.
  text += "date " + CStrToStr(m.DateTime, sizeof m.DateTime) + "\n";
  // Netmail is marked by leaving out the area line.
  if (r.AreaTag != kNetmailTag) text += "area " + r.AreaTag + "\n";
  text += "text\n";
  for (const std::string& line : r.Lines) text += KludgeToText(line) + "\n";
  // A single dot closes the text, which may have any number of lines.
  text += ".\n";
  Out(text);
}

}  // namespace

int DumpPacket(const std::string& name) {
  TPKTReader reader;
  if (!reader.OpenPacket(name)) {
    Err("kelvo-data dump: " + name + " is no packet (shorter than 58 bytes or not version 2)\n");
    return 1;
  }
  DumpHeader(reader);
  // Counts from 1 in the output, and stays 0 for a packet that opens but holds no message.
  int count = 0;
  while (reader.ReadMessage()) DumpMessage(reader, ++count);
  Out("\n# " + IntToStr(count) + " messages, " + IntToStr(reader.PacketSize()) + " bytes\n");
  reader.ClosePacket();
  return 0;
}

}  // namespace kelvo::data_tool
