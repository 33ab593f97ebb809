#include "echomail/store_message.h"

#include <cstring>
#include <string_view>

#include "common/dates.h"
#include "runner/status.h"

namespace kelvo {
namespace {

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && std::memcmp(s.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

TDateTimeRec PacketMessageWritten(const TPKTReader& reader) {
  TDateTimeRec written;
  if (ParsePktDate(reader.MsgHeader.DateTime, &written)) return written;
  // A field of neither form: what the date and time texts hold.
  return ParseDateTime(reader.DateText + " " + reader.TimeText);
}

std::string DupeKludge(const TPKTReader& reader) {
  return "\x01" "DUPE " + reader.AreaTag + " " + AddrToStr(reader.PktOrig) + " " +
         AddrToStr(reader.PktDest);
}

std::string BadKludge(const TPKTReader& reader, const std::string& why) {
  return "\x01" "BAD " + reader.AreaTag + " " + AddrToStr(reader.PktOrig) + " " +
         AddrToStr(reader.PktDest) + " " + why;
}

int StoreMessage(TJamBase* jam, const TPKTReader& reader, bool netmail, const std::string& kludge,
                 bool strip_seenby) {
  if (jam == nullptr || !jam->IsOpen()) {
    WriteLog(1, '!', "ODD ERROR INFORM T00N00 THAT YOU SAW THIS!");
    return kIoNotOpen;
  }
  jam->BeginNewMsg();
  jam->SetMailKind(netmail ? 2 : 1);
  jam->SetLocalFlag(false);
  // A netmail keeps its own addresses (INTL, FMPT, TOPT), so that a reply
  // finds its writer; echomail those of its packet, so that forwarding
  // never sends it back to the node it came from.
  jam->SetOrigAddr(netmail ? reader.MsgOrig : reader.PktOrig);
  jam->SetDestAddr(netmail ? reader.MsgDest : reader.PktDest);
  uint16_t attr = reader.MsgHeader.Attribute;
  jam->SetPrivateFlag((attr & kPktAttrPrivate) != 0 || netmail);
  jam->SetCrashFlag((attr & kPktAttrCrash) != 0);
  jam->SetReadFlag((attr & kPktAttrReceived) != 0);
  jam->SetSentFlag(false);
  jam->SetHoldFlag((attr & kPktAttrHold) != 0);
  jam->SetKillSentFlag((attr & kPktAttrKillSent) != 0);
  jam->SetFromName(reader.FromName);
  jam->SetToName(reader.ToName);
  jam->SetSubject(reader.Subject);
  jam->SetWritten(PacketMessageWritten(reader));
  if (!kludge.empty()) jam->PutKludge(kludge);
  std::string seen_by;
  for (const std::string& line : reader.Lines) {
    if (StartsWith(line, "SEEN-BY: ")) {
      if (strip_seenby) continue;
      // Kept whole: cutting a full-length line would change its last node.
      seen_by.assign(1, '\x01');
      seen_by += line;
      jam->PutKludge(seen_by);
    } else if (!line.empty() && line[0] == '\x01') {
      jam->PutKludge(line);
    } else {
      jam->PutLine(line);
    }
  }
  return jam->SaveNewMsg(-1);
}

}  // namespace kelvo
