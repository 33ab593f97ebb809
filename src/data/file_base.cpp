/*
 * Tells whether a file name is already in a file base, and keeps the checksum list that answers
 * it. Names become 64-bit checksums, one 8-byte slot per position in the ".dfx"; a lookup scans
 * the slots, then asks DirDfxValues for the entries past their end. WriteDfxEntry fills such a gap
 * before it writes beyond it. The rest finds and appends base records, where the TFound lookups
 * keep an unreadable file apart from no match and the bool forms merge the two.
 */
#include "data/file_base.h"

#include <array>

#include "common/file_access.h"
#include "common/paths.h"
#include "common/strings.h"
#include "data/base_list.h"
#include "data/data_files.h"
#include "data/file_list.h"
#include "data/record_file.h"

namespace kelvo {

namespace {

constexpr uint64_t kCrc64Reflected = 0x95AC9329AC4BC9B5ull;

std::array<uint64_t, 256> MakeCrcTable() {
  std::array<uint64_t, 256> table{};
  for (uint64_t i = 0; i < 256; ++i) {
    uint64_t crc = i;
    // The constant is in reflected form, so bits leave at the low end. Entry 128 shifts down to 1
    // in seven steps, and the eighth leaves the constant itself.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ kCrc64Reflected : crc >> 1;
    table[i] = crc;
  }
  return table;
}

// The ".dfx" of base holds crc, or one of the ".dir" entries it does not
// cover yet has that checksum. A base without a ".dfx" holds nothing.
TFound DfxHolds(const TFileBaseRec& base, uint64_t crc) {
  const std::string dfx = FileBaseListName(base, ".dfx");
  int64_t values = 0;
  bool found = false;
  switch (VisitRecords<uint64_t>(dfx, 16384, [&](uint64_t value, int64_t) {
    ++values;
    // Stopping at a match leaves values short of the full count; that does no harm, as the count
    // is used only when no slot matched.
    found = value == crc;
    return !found;
  })) {
    case TListRead::kMissing:
      return TFound::kNone;
    case TListRead::kFailed:
      return TFound::kFailed;
    case TListRead::kRead:
      break;
  }
  if (found) return TFound::kFound;
  std::vector<uint64_t> missing;
  if (!DirDfxValues(base, values, &missing)) return TFound::kFailed;
  for (uint64_t value : missing) {
    if (value == crc) return TFound::kFound;
  }
  return TFound::kNone;
}

}  // namespace

uint64_t FileNameCrc(std::string_view name) {
  static const std::array<uint64_t, 256> table = MakeCrcTable();
  uint64_t crc = DfxEmpty;
  for (char c : name) {
    // Names that differ only in case must share a checksum. An empty name skips the loop and
    // yields DfxEmpty.
    auto byte = static_cast<uint8_t>(UpCase(c));
    crc = (crc >> 8) ^ table[(crc ^ byte) & 0xFF];
  }
  return crc;
}

std::string FileBasesFileName() { return DataFileName(kFileBasesFile); }

std::string FileBaseListName(const TFileBaseRec& base, std::string_view ext) {
  return DataFileName(base.FileName.Str() + std::string(ext));
}

std::string FileBaseDir(const TFileBaseRec& base) {
  return DirSlash(FindFileCaseless(DirSlash(base.Path.Str())));
}

TFound LookupDupeFile(const TFileBaseRec& base, const std::string& name, bool all_bases) {
  uint64_t crc = FileNameCrc(name);
  if (!all_bases) return DfxHolds(base, crc);
  bool failed = false;
  const TFound found = FindRecord<TFileBaseRec>(FileBasesFileName(), [&](const TFileBaseRec& r) {
    const TFound in_base = DfxHolds(r, crc);
    // A base that cannot be read does not end the search, since a later one may still hold the
    // name; the failure decides the answer only when none does.
    failed |= in_base == TFound::kFailed;
    return in_base == TFound::kFound;
  });
  if (found == TFound::kFound) return found;
  return failed ? TFound::kFailed : found;
}

bool IsDupeFile(const TFileBaseRec& base, const std::string& name, bool all_bases) {
  return LookupDupeFile(base, name, all_bases) == TFound::kFound;
}

TResult WriteDfxEntry(const TFileBaseRec& base, int64_t position, const std::string& name) {
  uint64_t value = name.empty() ? DfxEmpty : FileNameCrc(name);
  const std::string dfx_name = FileBaseListName(base, ".dfx");
  TSharedFile file(dfx_name);
  if (!OpenOrCreateShared(file, sizeof value)) return TResult::Fail(LastFileError, "open", dfx_name);
  int64_t offset = position * static_cast<int64_t>(sizeof value);
  int64_t bytes = 0;
  const int sized = file.Handle->Size(&bytes);
  bool ok = sized == kIoOk;
  // A negative position appends. Rounding down to whole slots turns 20 bytes into offset 16, so a
  // partial last slot is overwritten.
  if (position < 0) offset = bytes / 8 * 8;
  // Slots between the end and the position belong to entries whose values
  // an add that stopped half way never wrote: they get them now, instead
  // of zeros that match no name.
  if (ok && bytes / 8 < position) {
    std::vector<uint64_t> missing = DirDfxValues(base, bytes / 8);
    // With 24 bytes on disk and position 5, only slots 3 and 4 are due here; slot 5 gets its value
    // from the write below.
    if (static_cast<int64_t>(missing.size()) > position - bytes / 8) {
      missing.resize(static_cast<size_t>(position - bytes / 8));
    }
    ok = missing.empty() ||
         WriteBytesAt(file, bytes / 8 * 8, missing.data(), missing.size() * sizeof value);
  }
  ok = ok && WriteBytesAt(file, offset, &value, sizeof value);
  TResult r = ok ? TResult() : TResult::Fail(sized, "write", dfx_name);
  r.Also(TResult::Of(file.Close(), "write", dfx_name));
  return r;
}

TResult MakeDfx(const TFileBaseRec& base) {
  const std::string dfx_name = FileBaseListName(base, ".dfx");
  TSharedFile file(dfx_name);
  // Once the file exists, DfxHolds also checks the ".dir" entries it lacks; without one it answers
  // kNone at once.
  if (!OpenOrCreateShared(file, sizeof(uint64_t))) return TResult::Fail(LastFileError, "create", dfx_name);
  return TResult::Of(file.Close(), "write", dfx_name);
}

TFound LookupFileBaseByTag(const std::string& tag, TFileBaseRec& rec) {
  return LookupBaseByTag(FileBasesFileName(), tag, rec);
}

TFound LookupFileBaseByIndex(int64_t index, TFileBaseRec& rec) {
  return FindRecord<TFileBaseRec>(
      FileBasesFileName(), [&](const TFileBaseRec& r) { return r.Index == index; }, &rec);
}

bool FindFileBaseByTag(const std::string& tag, TFileBaseRec& rec) {
  return LookupFileBaseByTag(tag, rec) == TFound::kFound;
}

TFound LookupFileBaseFileName(const std::string& name) {
  return LookupBaseFileName<TFileBaseRec>(FileBasesFileName(), name);
}

bool FileBaseFileExists(const std::string& name) {
  return LookupFileBaseFileName(name) == TFound::kFound;
}

// Callers must check for -1 before they store the number in a record.
int32_t NextFileBaseIndex() { return NextBaseIndex<TFileBaseRec>(FileBasesFileName()); }

TResult AppendFileBase(const TFileBaseRec& rec) {
  const std::string name = FileBasesFileName();
  if (AppendRecord(name, &rec, sizeof rec)) return TResult();
  return TResult::Fail(LastFileError, "write", name);
}

}  // namespace kelvo
