/*
 * Decodes the ".dir", ".des" and ".dfx" bytes of a file base by hand. Both public functions step
 * through ".dir", turn each step into a RawEntry and follow its pointer into ".des". ListingFaults
 * adds every mismatch to one string instead of stopping at the first, while ListedNames skips
 * deleted entries and reports no damage.
 */
#include "support/listing_check.h"

#include <cstdint>
#include <cstring>

#include "support/test_env.h"

namespace kelvo::test {

namespace {

constexpr size_t kEntry = 121;

// Builds the value from the last byte down, so 01 02 00 00 gives 0x0201, or 513. Without the
// uint8_t cast a byte of 0x80 or more could be sign-extended over the higher bits. The caller
// makes sure that at + 3 is inside b.
uint32_t Le32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
}

uint64_t Le64(const std::string& b, size_t at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
}

struct RawEntry {
  std::string name;
  uint8_t flags;
  uint32_t desc_ptr;
  uint8_t desc_lines;
};

RawEntry EntryAt(const std::string& dir, size_t i) {
  // The name's length byte is at offset 0 and its characters start at 1; the flags are at 110, the
  // description pointer at 116 to 119 and the line count at 120, the last of the 121 bytes. A
  // length byte above 70 is cut to 70.
  const size_t at = i * kEntry;
  const auto len = static_cast<uint8_t>(dir[at]);
  return {dir.substr(at + 1, len > 70 ? 70 : len), static_cast<uint8_t>(dir[at + 110]),
          Le32(dir, at + 116), static_cast<uint8_t>(dir[at + 120])};
}

// The description lines at ptr, or false when ".des" ends inside them.
bool DescAt(const std::string& des, uint32_t ptr, uint8_t count, std::vector<std::string>* lines) {
  size_t at = ptr;
  for (int i = 0; i < count; ++i) {
    if (at >= des.size()) return false;
    const auto len = static_cast<uint8_t>(des[at]);
    // Each line is a length byte and its text. In 10 bytes with at = 4, a length of 5 ends exactly
    // at 10 and passes; 6 fails.
    if (at + 1 + len > des.size()) return false;
    lines->push_back(des.substr(at + 1, len));
    at += 1 + len;
  }
  return true;
}

}  // namespace

std::string ListingFaults(const TFileBaseRec& base) {
  const std::string dir = ReadFileBytes(FileBaseListName(base, ".dir"));
  const std::string des = ReadFileBytes(FileBaseListName(base, ".des"));
  const std::string dfx = ReadFileBytes(FileBaseListName(base, ".dfx"));
  const std::string name = base.FileName.Str();
  std::string faults;
  if (dir.size() % kEntry != 0) {
    faults += " " + name + ".dir has " + std::to_string(dir.size()) + " bytes;";
  }
  if (dfx.size() % 8 != 0) {
    faults += " " + name + ".dfx has " + std::to_string(dfx.size()) + " bytes;";
  }
  // Division drops a partial last entry: 250 bytes give 2 entries, and the 8 left over show up
  // only in the size check above.
  const size_t entries = dir.size() / kEntry;
  if (dfx.size() / 8 > entries) {
    faults += " " + name + ".dfx has " + std::to_string(dfx.size() / 8) + " values for " +
              std::to_string(entries) + " entries;";
  }
  for (size_t i = 0; i < entries; ++i) {
    const RawEntry e = EntryAt(dir, i);
    const bool deleted = (e.flags & 4) != 0;
    std::vector<std::string> lines;
    if (!deleted && !DescAt(des, e.desc_ptr, e.desc_lines, &lines)) {
      faults += " entry " + std::to_string(i) + " (" + e.name + ") has its description cut off;";
    }
    if (i < dfx.size() / 8) {
      const uint64_t want = deleted ? DfxEmpty : FileNameCrc(e.name);
      if (Le64(dfx, i * 8) != want) {
        faults += " the .dfx value of entry " + std::to_string(i) + " (" + e.name + ") is wrong;";
      }
    }
  }
  return faults;
}

std::vector<std::string> ListedNames(const TFileBaseRec& base) {
  const std::string dir = ReadFileBytes(FileBaseListName(base, ".dir"));
  const std::string des = ReadFileBytes(FileBaseListName(base, ".des"));
  std::vector<std::string> names;
  for (size_t i = 0; i < dir.size() / kEntry; ++i) {
    const RawEntry e = EntryAt(dir, i);
    if (e.flags & 4) continue;
    std::vector<std::string> lines;
    // The result is ignored on purpose of listing: lines read before a cut stay in the vector, and
    // with none the name gets an empty description.
    DescAt(des, e.desc_ptr, e.desc_lines, &lines);
    names.push_back(e.name + ": " + (lines.empty() ? "" : lines[0]));
  }
  return names;
}

}  // namespace kelvo::test
