#include "msgbase/jam_subfields.h"

#include "msgbase/jam_records.h"

namespace kelvo {
namespace {

// The kinds a kludge line is stored as, by the words it begins with, in the
// forms FTN software writes them: "Via" (FTS-4009) and "FLAGS" (FSC-0053)
// are followed by a blank, the others by a colon and a blank.
struct TKludgeKind {
  uint16_t Kind;
  std::string_view Prefix;
};
constexpr TKludgeKind kKludgeKinds[] = {
    {jsMsgId, "MSGID: "}, {jsReply, "REPLY: "},     {jsPid, "PID: "},     {jsTrace, "Via "},
    {jsPath, "PATH: "},   {jsSeenBy, "SEEN-BY: "}, {jsFlags, "FLAGS "},  {jsTzUtc, "TZUTC: "},
};

}  // namespace

TJamKludgeField KludgeToSubfield(std::string_view line) {
  if (!line.empty() && line[0] == '\x01') line.remove_prefix(1);
  for (const TKludgeKind& k : kKludgeKinds) {
    if (line.substr(0, k.Prefix.size()) == k.Prefix) return {k.Kind, line.substr(k.Prefix.size())};
  }
  return {jsKludge, line};
}

std::string_view SubfieldKludgePrefix(uint16_t kind) {
  for (const TKludgeKind& k : kKludgeKinds)
    if (k.Kind == kind) return k.Prefix;
  return {};
}

void AppendSubfieldKludgeLine(uint16_t kind, std::string_view text, std::string* out) {
  out->push_back('\x01');
  out->append(SubfieldKludgePrefix(kind));
  out->append(text);
}

}  // namespace kelvo
