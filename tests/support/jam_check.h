// A JAM base checked from its raw bytes, as a reader that shares no code
// with TJamBase would take it: the header info, every index entry and the
// header and text it points at, subfields that fill their header exactly
// with at most one of each of the kinds JAM readers take once (addresses,
// names, MSGID, REPLY, subject), the CRCs of recipient, MSGID and REPLY
// against their texts, the active count against the index, whole last-read
// records, and reply links that stay inside the base and never name the
// message itself. The messages can be read the same way, for tests that
// compare what a base holds with what went in.
#ifndef KELVO_TESTS_SUPPORT_JAM_CHECK_H_
#define KELVO_TESTS_SUPPORT_JAM_CHECK_H_

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/test_env.h"

namespace kelvo::test {

namespace jam_check {

inline uint32_t U32(const std::string& b, size_t at) {
  uint32_t v = 0;
  if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
  return v;
}

// The JAM CRC: CRC-32 (reflected 0xEDB88320) from 0xFFFFFFFF, not
// inverted at the end, bit by bit.
inline uint32_t Crc(const std::string& s) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : s) {
    crc ^= c;
    for (int b = 0; b < 8; ++b) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc;
}

// The subfields of the header at offset, walked to its subfield length;
// false when they do not fill it exactly.
inline bool Subfields(const std::string& jhr, size_t offset,
                      std::vector<std::pair<uint16_t, std::string>>* out) {
  const uint64_t end = offset + 76ull + U32(jhr, offset + 8);
  uint64_t at = offset + 76ull;
  while (at + 8 <= end) {
    const uint16_t kind = static_cast<uint16_t>(U32(jhr, static_cast<size_t>(at)) & 0xFFFF);
    const uint64_t len = U32(jhr, static_cast<size_t>(at + 4));
    if (at + 8 + len > end) return false;
    out->emplace_back(kind, jhr.substr(static_cast<size_t>(at + 8), static_cast<size_t>(len)));
    at += 8 + len;
  }
  return at == end;
}

}  // namespace jam_check

// A message as the base's bytes hold it.
struct JamRawMsg {
  uint32_t number = 0, attr = 0, date_written = 0;
  uint32_t to_crc = 0, msgid_crc = 0, reply_crc = 0;
  std::vector<std::pair<uint16_t, std::string>> subfields;  // kind, data
  std::string text;

  // The data of the first subfield of the kind ("" when there is none).
  std::string Field(uint16_t kind) const {
    for (const auto& [k, data] : subfields)
      if (k == kind) return data;
    return "";
  }
  // The FTN kludge lines the subfields stand for, in their order, each
  // with its byte 01: the kinds the JAM format names for the MSGID, REPLY,
  // PID, Via, SEEN-BY, PATH, FLAGS and TZUTC lines, and any other kludge
  // whole (kind 2000).
  std::vector<std::string> KludgeLines() const {
    std::vector<std::string> lines;
    for (const auto& [kind, data] : subfields) {
      const char* prefix = nullptr;
      switch (kind) {
        case 4: prefix = "MSGID: "; break;
        case 5: prefix = "REPLY: "; break;
        case 7: prefix = "PID: "; break;
        case 8: prefix = "Via "; break;
        case 2000: prefix = ""; break;
        case 2001: prefix = "SEEN-BY: "; break;
        case 2002: prefix = "PATH: "; break;
        case 2003: prefix = "FLAGS "; break;
        case 2004: prefix = "TZUTC: "; break;
        default: break;
      }
      if (prefix) lines.push_back("\x01" + std::string(prefix) + data);
    }
    return lines;
  }
};

// The messages the index of the base at path names (deleted ones left
// out), in number order; those whose header or text lies outside the
// files come with what of them is there.
inline std::vector<JamRawMsg> JamRawMessages(const std::string& path) {
  using jam_check::U32;
  const std::string jhr = ReadFileBytes(path + ".jhr");
  const std::string jdt = ReadFileBytes(path + ".jdt");
  const std::string jdx = ReadFileBytes(path + ".jdx");
  std::vector<JamRawMsg> msgs;
  for (size_t i = 0; i + 8 <= jdx.size(); i += 8) {
    const uint32_t offset = U32(jdx, i + 4);
    if (static_cast<int32_t>(offset) < 0 || offset + 76ull > jhr.size()) continue;
    if (U32(jhr, offset + 52) & 0x80000000u) continue;
    JamRawMsg m;
    m.number = U32(jhr, offset + 48);
    m.attr = U32(jhr, offset + 52);
    m.date_written = U32(jhr, offset + 36);
    m.to_crc = U32(jdx, i);
    m.msgid_crc = U32(jhr, offset + 16);
    m.reply_crc = U32(jhr, offset + 20);
    jam_check::Subfields(jhr, offset, &m.subfields);
    const uint32_t text_at = U32(jhr, offset + 60);
    if (text_at < jdt.size()) m.text = jdt.substr(text_at, U32(jhr, offset + 64));
    msgs.push_back(m);
  }
  return msgs;
}

// "" when the base at path (without extension) is whole, else what is
// wrong with it, first fault first. With others_wrote, other JAM software
// wrote into the base too: jamnntpd takes the CRCs of the lower-cased
// texts, as the JAM format has them, so the CRCs are not checked.
inline std::string JamBaseFaults(const std::string& path, bool others_wrote = false) {
  using jam_check::U32;
  const std::string jhr = ReadFileBytes(path + ".jhr");
  const std::string jdt = ReadFileBytes(path + ".jdt");
  const std::string jdx = ReadFileBytes(path + ".jdx");
  const std::string jlr = ReadFileBytes(path + ".jlr");
  if (jhr.size() < 1024 || std::memcmp(jhr.data(), "JAM\0", 4) != 0) return "no header info";
  if (jdx.size() % 8 != 0) return "index of " + std::to_string(jdx.size()) + " bytes";
  if (jlr.size() % 16 != 0) return "last-read file of " + std::to_string(jlr.size()) + " bytes";
  const uint32_t first = U32(jhr, 20);
  const uint32_t entries = static_cast<uint32_t>(jdx.size() / 8);
  const uint32_t high = first + entries - 1;
  uint32_t live = 0;
  for (uint32_t i = 0; i < entries; ++i) {
    const uint32_t offset = U32(jdx, i * 8 + 4);
    if (static_cast<int32_t>(offset) < 0) continue;  // deleted
    const std::string msg = "message " + std::to_string(first + i) + ": ";
    if (offset < 1024 || offset + 76ull > jhr.size()) return msg + "header outside .jhr";
    if (std::memcmp(jhr.data() + offset, "JAM\0", 4) != 0) return msg + "no header signature";
    if (U32(jhr, offset + 48) != first + i) return msg + "header of another number";
    if (U32(jhr, offset + 52) & 0x80000000u) return msg + "header deleted, index entry not";
    if (offset + 76ull + U32(jhr, offset + 8) > jhr.size()) return msg + "subfields outside .jhr";
    if (uint64_t{U32(jhr, offset + 60)} + U32(jhr, offset + 64) > jdt.size()) {
      return msg + "text outside .jdt";
    }
    std::vector<std::pair<uint16_t, std::string>> fields;
    if (!jam_check::Subfields(jhr, offset, &fields)) return msg + "subfields do not fill their header";
    std::string once[7];
    int seen[7] = {};
    for (const auto& [kind, data] : fields) {
      if (kind > 6) continue;
      if (++seen[kind] > 1) return msg + "two subfields of kind " + std::to_string(kind);
      once[kind] = data;
    }
    if (!others_wrote && U32(jdx, i * 8) != jam_check::Crc(once[3])) {
      return msg + "recipient CRC not of its name";
    }
    for (auto [kind, at] : {std::pair{4, 16}, std::pair{5, 20}}) {
      if (others_wrote) break;
      const uint32_t want = seen[kind] ? jam_check::Crc(once[kind]) : 0xFFFFFFFFu;
      if (U32(jhr, offset + at) != want) return msg + "CRC of kind " + std::to_string(kind) + " not of its text";
    }
    for (size_t field : {24, 28, 32}) {
      const uint32_t link = U32(jhr, offset + field);
      if (link == first + i) return msg + "links to itself";
      if (link != 0 && (link < first || link > high)) return msg + "links outside the base";
    }
    ++live;
  }
  if (U32(jhr, 12) != live) {
    return "header info counts " + std::to_string(U32(jhr, 12)) + " active, the index " +
           std::to_string(live);
  }
  return "";
}

}  // namespace kelvo::test

#endif  // KELVO_TESTS_SUPPORT_JAM_CHECK_H_
