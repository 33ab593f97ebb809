#include "data/file_list.h"

#include <memory>

#include "common/file_access.h"
#include "common/file_buffer.h"
#include "common/jam_crc.h"
#include "common/paths.h"
#include "common/strings.h"
#include "data/file_base.h"
#include "data/record_file.h"

namespace kelvo {

std::string ListedFileName(const std::string& name) {
  constexpr size_t kFits = 70, kMaxTail = 16;
  if (name.size() <= kFits) return name;
  size_t tail = name.size();
  for (size_t at = name.size() - 1; at > 0 && name.size() - at <= kMaxTail; --at)
    if (name[at] == '.') tail = at;
  std::string mark = "~" + IntToHex(~JamCrc(UpperCase(name)), 8);
  size_t keep = kFits - mark.size() - (name.size() - tail);
  // Not inside a UTF-8 sequence.
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return name.substr(0, keep) + mark + name.substr(tail);
}

bool ReadDescLines(TFileBuffer& des, uint32_t offset, uint8_t count,
                   std::vector<std::string>* lines) {
  lines->clear();
  if (count == 0) return true;
  if (!des.Seek(offset)) return false;
  for (int i = 0; i < count; ++i) {
    uint8_t len = 0;
    if (des.ReadBlock(&len, 1) != 1) return false;
    std::string line(len, '\0');
    if (len && des.ReadBlock(line.data(), len) != len) return false;
    lines->push_back(std::move(line));
  }
  return true;
}

bool ReadDescLines(const std::string& des_file, uint32_t offset, uint8_t count,
                   std::vector<std::string>* lines) {
  lines->clear();
  if (count == 0) return true;
  std::unique_ptr<TFileBuffer> des;
  if (!OpenBuffered(des, des_file, 4096, 1, bmOpen, kShareFull)) return false;
  bool ok = ReadDescLines(*des, offset, count, lines);
  des->Close();
  return ok;
}

std::string DescLineBytes(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) {
    size_t len = line.size() > 255 ? 255 : line.size();
    bytes.push_back(static_cast<char>(len));
    bytes.append(line, 0, len);
  }
  return bytes;
}

bool WriteDescLines(TFileBuffer& des, const std::vector<std::string>& lines) {
  const std::string bytes = DescLineBytes(lines);
  return des.WriteBlock(bytes.data(), static_cast<int32_t>(bytes.size()));
}

bool AppendDescLines(const std::string& des_file, const std::vector<std::string>& lines,
                     uint32_t* offset) {
  TSharedFile file(des_file);
  if (!OpenOrCreateShared(file, 1)) return false;
  int64_t size = 0;
  bool ok = file.Handle->Size(&size) == kIoOk;
  *offset = static_cast<uint32_t>(size);
  const std::string bytes = DescLineBytes(lines);
  ok = ok && WriteBytesAt(file, size, bytes.data(), bytes.size());
  return file.Close() == kIoOk && ok;
}

std::vector<uint64_t> DirDfxValues(const TFileBaseRec& base, int64_t first) {
  std::vector<uint64_t> values;
  const std::string dir = FileBaseListName(base, ".dir");
  if (FileSizeOf(dir) / static_cast<int64_t>(sizeof(TFileListRec)) <= first) return values;
  ForEachRecord<TFileListRec>(dir, 16384, [&](const TFileListRec& e, int64_t position) {
    if (position >= first) {
      values.push_back((e.Flags & flfDeleted) ? DfxEmpty : FileNameCrc(e.FileName.Str()));
    }
    return true;
  });
  return values;
}

bool AddFileToBase(const TFileBaseRec& base, TFileListRec& entry,
                   const std::vector<std::string>& desc) {
  size_t count = desc.size() > 255 ? 255 : desc.size();
  std::vector<std::string> lines(desc.begin(), desc.begin() + static_cast<ptrdiff_t>(count));
  entry.DescLines = static_cast<uint8_t>(count);
  if (!AppendDescLines(FileBaseListName(base, ".des"), lines, &entry.DescPtr)) return false;
  if (!MakeDfx(base)) return false;
  int64_t position = 0;
  if (!AppendRecord(FileBaseListName(base, ".dir"), &entry, sizeof entry, &position)) {
    return false;
  }
  // The slot of the entry's own position, so that ".dfx" stays in step with
  // ".dir" even after an earlier append of it failed.
  return WriteDfxEntry(base, position, entry.FileName.Str());
}

bool DeleteListedFile(const TFileBaseRec& base, int64_t position, TFileListRec& entry) {
  entry.Flags |= flfDeleted;
  TSharedFile dir(FileBaseListName(base, ".dir"));
  if (!ResetShared(dir, sizeof entry, kShareFull)) return false;
  bool ok = WriteBytesAt(dir, position * static_cast<int64_t>(sizeof entry), &entry, sizeof entry);
  ok = dir.Close() == kIoOk && ok;
  if (!ok) return false;
  DeleteFile(base.Path.Str() + entry.FileName.Str());
  WriteDfxEntry(base, position, "");
  return true;
}

}  // namespace kelvo
