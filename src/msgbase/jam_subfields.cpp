#include "msgbase/jam_subfields.h"

#include "common/strings.h"
#include "msgbase/jam_records.h"

namespace kelvo {
namespace {

// The text from 1-based character from, a leading ":" removed, blanks
// trimmed at both ends, cut to at most max characters.
std::string FieldText(std::string_view line, size_t from, size_t max, bool colon) {
  std::string_view rest = from - 1 < line.size() ? line.substr(from - 1) : std::string_view();
  if (colon && !rest.empty() && rest[0] == ':') rest.remove_prefix(1);
  std::string text = StripBoth(rest, ' ');
  if (text.size() > max) text.resize(max);
  return text;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

TJamKludgeField KludgeToSubfield(std::string_view line) {
  if (!line.empty() && line[0] == '\x01') line.remove_prefix(1);
  TJamKludgeField f;
  if (SameText(line.substr(0, 3), "VIA")) {
    f = {jsTrace, FieldText(line, 4, 40, true)};
  } else if (StartsWith(line, "PID")) {
    f = {jsPid, FieldText(line, 4, 40, true)};
  } else if (StartsWith(line, "MSGID")) {
    f = {jsMsgId, FieldText(line, 6, 100, true)};
  } else if (StartsWith(line, "REPLY:")) {
    f = {jsReply, FieldText(line.substr(0, 6 + 107), 7, 107, false)};
  } else if (StartsWith(line, "PATH")) {
    f = {jsPath, FieldText(line, 5, 255, true)};
  } else if (StartsWith(line, "FLAGS")) {
    // Taken from just after the word: the FTN form "FLAGS DIR IMM" has no
    // colon, the form shown on reading has one; both keep every flag.
    f = {jsFlags, FieldText(line, 6, 100, true)};
  } else if (StartsWith(line, "SEEN-BY")) {
    f = {jsSeenBy, FieldText(line, 10, 100, true)};
  } else if (StartsWith(line, "TZUTC")) {
    f = {jsTzUtc, FieldText(line, 6, 100, true)};
  } else {
    f = {jsKludge, FieldText(line, 1, 255, false)};
  }
  return f;
}

size_t SubfieldReadLimit(uint16_t kind) {
  switch (kind) {
    case jsOrigAddr:
    case jsDestAddr: return 128;
    case jsSender:
    case jsRecipient:
    case jsTzUtc: return 65;
    case jsSubject: return 100;
    default: return 240;
  }
}

bool IsKludgeSubfield(uint16_t kind) {
  switch (kind) {
    case jsOrigAddr:
    case jsDestAddr:
    case jsSender:
    case jsRecipient:
    case jsSubject: return false;
    default: return true;
  }
}

std::string SubfieldKludgeLine(uint16_t kind, std::string_view text) {
  const char* prefix = "";
  switch (kind) {
    case jsMsgId: prefix = "MSGID: "; break;
    case jsReply: prefix = "REPLY: "; break;
    case jsPid: prefix = "PID: "; break;
    case jsTrace: prefix = "Via: "; break;
    case jsSeenBy: prefix = "SEEN-BY: "; break;
    case jsPath: prefix = "PATH: "; break;
    case jsFlags: prefix = "FLAGS: "; break;
    case jsTzUtc: prefix = "TZUTC: "; break;
    default: break;
  }
  std::string line = "\x01";
  line += prefix;
  line += text;
  return line;
}

}  // namespace kelvo
