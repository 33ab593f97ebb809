// kelvo-data packet DESCRIPTION PACKET: writes an FTN packet from its
// readable description (see packet_text.h), for test fixtures and for a
// sysop who wants to put a message into an inbound by hand. An existing
// packet file is never replaced.
#include <cstring>
#include <memory>

#include "commands.h"
#include "dump_format.h"
#include "common/dates.h"
#include "common/strings.h"
#include "echomail/pkt_writer.h"
#include "packet_text.h"

namespace kelvo::data_tool {
namespace {

// One message as described. The two has_ flags tell an address that was given from one left out,
// for which Write puts in the packet's own from or to.
struct MessageText {
  std::string to, from, subject, date, area;
  bool has_orig = false, has_dest = false;
  TNetAddress orig, dest;
  uint16_t attr = 0;
  std::vector<std::string> lines;
};

struct PacketText {
  TNetAddress from, to;
  std::string password;
  // Now, unless the description has a packet date; it also stamps the messages that give no date
  // of their own.
  TDateTimeRec date = GetNow();
  std::vector<MessageText> messages;
};

// The description's lines, without their line ends.
bool ReadLines(const std::string& name, std::vector<std::string>* lines) {
  std::string text;
  if (!ReadWholeFile(name, &text)) return false;
  size_t start = 0;
  // Blank lines are kept, so an index plus 1 is the line number that Parse reports. A line end at
  // the very end of the file adds no empty line: for "a\n" start becomes 2, the size, and the loop
  // stops.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines->push_back(line);
    start = end + 1;
  }
  return true;
}

// "2026-03-05 13:04:59"
bool ParseStamp(const std::string& s, TDateTimeRec* dt) {
  int64_t v[6];
  // Positions count from 1, as Copy does: in "2026-03-05 13:04:59" the month is the 2 characters
  // from position 6.
  const int pos[6] = {1, 6, 9, 12, 15, 18}, len[6] = {4, 2, 2, 2, 2, 2};
  for (int i = 0; i < 6; ++i)
    if (!TryStrToInt(Copy(s, pos[i], len[i]), &v[i])) return false;
  if (v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31 || v[3] > 23 || v[4] > 59 || v[5] > 59) return false;
  *dt = TDateTimeRec{static_cast<uint16_t>(v[0]), static_cast<uint16_t>(v[1]), static_cast<uint16_t>(v[2]),
                     static_cast<uint16_t>(v[3]), static_cast<uint16_t>(v[4]), static_cast<uint16_t>(v[5])};
  return true;
}

// Takes decimal or 0x hexadecimal, so "0x0101" and "257" give the same value. The digits are
// checked before HexToInt sees them, and *out stays as it was on failure.
bool ParseNumber(const std::string& s, uint16_t* out) {
  int64_t v = 0;
  if (s.size() > 2 && (s[0] == '0') && (s[1] == 'x' || s[1] == 'X')) {
    std::string digits = s.substr(2);
    if (digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
    v = HexToInt(digits);
  } else if (!TryStrToInt(s, &v)) {
    return false;
  }
  if (v < 0 || v > 0xFFFF) return false;
  *out = static_cast<uint16_t>(v);
  return true;
}

// Reads the description; on an error, *error names the line and the fault.
bool Parse(const std::vector<std::string>& lines, PacketText* pkt, std::string* error) {
  bool in_packet = false, have_from = false, have_to = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    std::string where = "line " + IntToStr(static_cast<int64_t>(i + 1)) + ": ";
    std::string trimmed = StripBoth(line);
    // Comments and blank lines are skipped only between keys; the lines of a text never come here,
    // as the "text" branch takes them itself.
    if (trimmed.empty() || trimmed[0] == '#') continue;
    // The key ends at the first blank and the rest is the value with its inner blanks: "subject
    // Hello all" gives "subject" and "Hello all". Without a blank, npos makes the whole line the
    // key.
    size_t blank = trimmed.find(' ');
    std::string key = trimmed.substr(0, blank);
    std::string value = blank == std::string::npos ? "" : StripLeft(trimmed.substr(blank + 1));
    if (key == "packet") {
      in_packet = true;
      continue;
    }
    if (key == "message") {
      pkt->messages.emplace_back();
      in_packet = false;
      continue;
    }
    // Packet keys are accepted before the first message and again after a later "packet" line,
    // until the next "message" line.
    if (in_packet || pkt->messages.empty()) {
      if (key == "from" || key == "to") {
        TNetAddress& a = key == "from" ? pkt->from : pkt->to;
        // The comma makes one statement of it: the error text is stored first, then false is
        // returned.
        if (!StrToAddr(value, a)) return *error = where + "bad address " + value, false;
        (key == "from" ? have_from : have_to) = true;
      } else if (key == "password") {
        if (value.size() > 8) return *error = where + "a packet password has at most 8 characters", false;
        pkt->password = value;
      } else if (key == "date") {
        if (!ParseStamp(value, &pkt->date)) return *error = where + "date must be YYYY-MM-DD HH:MM:SS", false;
      } else {
        return *error = where + "unknown packet key " + key, false;
      }
      continue;
    }
    MessageText& m = pkt->messages.back();
    if (key == "to-name") m.to = value;
    else if (key == "from-name") m.from = value;
    else if (key == "subject") m.subject = value;
    else if (key == "area") m.area = value;
    else if (key == "date") {
      // As the packet holds it: the raw text, at most 19 characters.
      if (value.size() > 19) return *error = where + "a message date has at most 19 characters", false;
      m.date = value;
    } else if (key == "orig" || key == "dest") {
      TNetAddress& a = key == "orig" ? m.orig : m.dest;
      if (!StrToAddr(value, a)) return *error = where + "bad address " + value, false;
      (key == "orig" ? m.has_orig : m.has_dest) = true;
    } else if (key == "attr") {
      if (!ParseNumber(value, &m.attr)) return *error = where + "bad attribute " + value, false;
    } else if (key == "text") {
      // The loop moves the outer index on and takes the lines untrimmed, so indents, blank lines
      // and a leading "#" stay in the text. Only a line that is exactly "." ends it; i is left
      // there, and the outer loop steps past it.
      for (++i; i < lines.size() && lines[i] != "."; ++i) m.lines.push_back(TextToKludge(lines[i]));
      if (i == lines.size()) return *error = "the text of the last message has no closing \".\"", false;
    } else {
      return *error = where + "unknown message key " + key, false;
    }
  }
  // Both are required because they fill the packet's header and also stand in for addresses the
  // messages leave out.
  if (!have_from || !have_to) return *error = "the packet needs both \"from\" and \"to\"", false;
  return true;
}

// Writes the messages in the order described. If one fails, the packet is abandoned and not
// finished; the result of Finish decides whether the whole counts as written.
bool Write(const PacketText& pkt, const std::string& name) {
  TPktWriter w;
  if (!w.Create(name, MakePktHeader(pkt.from, pkt.to, pkt.password, pkt.date))) return false;
  for (const MessageText& m : pkt.messages) {
    TPktMsgHeader h = MakePktMsgHeader(m.has_orig ? m.orig : pkt.from, m.has_dest ? m.dest : pkt.to,
                                       m.attr, pkt.date);
    if (!m.date.empty()) {
      // Clears the stamp made from the packet's date, so that a shorter text leaves none of it
      // behind. The copy relies on Parse having held the text to 19 characters.
      std::memset(h.DateTime, 0, sizeof h.DateTime);
      std::memcpy(h.DateTime, m.date.data(), m.date.size());
    }
    std::vector<std::string> lines;
    // The AREA line goes before all other text, where FTN software looks for it to tell echomail
    // from netmail.
    if (!m.area.empty()) lines.push_back("AREA:" + m.area);
    lines.insert(lines.end(), m.lines.begin(), m.lines.end());
    if (!w.WriteMessage(h, m.to, m.from, m.subject, lines)) {
      w.Abandon();
      return false;
    }
  }
  return static_cast<bool>(w.Finish());
}

}  // namespace

int CmdPacket(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    Err("usage: kelvo-data packet DESCRIPTION PACKET\n");
    return 2;
  }
  std::vector<std::string> lines;
  if (!ReadLines(args[0], &lines)) return 1;
  PacketText pkt;
  std::string error;
  // The whole description is parsed before the packet is created, so a mistake in it leaves no
  // half-written file.
  if (!Parse(lines, &pkt, &error)) {
    Err("kelvo-data packet: " + args[0] + ": " + error + "\n");
    return 1;
  }
  if (!Write(pkt, args[1])) {
    Err("kelvo-data packet: cannot write " + args[1] + " (it exists, or the disk refused it)\n");
    return 1;
  }
  Out("wrote " + args[1] + ": " + IntToStr(static_cast<int64_t>(pkt.messages.size())) + " messages\n");
  return 0;
}

}  // namespace kelvo::data_tool
