#include "data/file_list.h"

#include <algorithm>
#include <memory>

#include "common/file_access.h"
#include "common/file_buffer.h"
#include "common/jam_crc.h"
#include "common/paths.h"
#include "common/strings.h"
#include "data/file_base.h"
#include "data/record_file.h"
#include "runner/status.h"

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

std::string KeepUnderListedName(const std::string& dir, const std::string& name) {
  const std::string listed = ListedFileName(name);
  if (listed == name) return name;
  // Never over another file: that one may be listed under this name.
  const std::string target = FindFileCaseless(dir + listed);
  if (FileExist(target) || !RenameFile(dir + name, target)) return "";
  return listed;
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
  (void)des->Close();  // read only: nothing to write out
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

TResult WriteDescLines(TFileBuffer& des, const std::vector<std::string>& lines) {
  const std::string bytes = DescLineBytes(lines);
  if (des.WriteBlock(bytes.data(), static_cast<int32_t>(bytes.size()))) return TResult();
  return TResult::Fail(des.WriteErrorCode(), "write", des.FileName());
}

TResult AppendDescLines(const std::string& des_file, const std::vector<std::string>& lines,
                        uint32_t* offset) {
  TSharedFile file(des_file);
  if (!OpenOrCreateShared(file, 1)) return TResult::Fail(LastFileError, "open", des_file);
  int64_t size = 0;
  const int sized = file.Handle->Size(&size);
  *offset = static_cast<uint32_t>(size);
  const std::string bytes = DescLineBytes(lines);
  TResult r = TResult::Of(sized, "write", des_file);
  if (r && !WriteBytesAt(file, size, bytes.data(), bytes.size())) r = TResult::Fail(0, "write", des_file);
  r.Also(TResult::Of(file.Close(), "write", des_file));
  return r;
}

bool DirDfxValues(const TFileBaseRec& base, int64_t first, std::vector<uint64_t>* values) {
  values->clear();
  const std::string dir = FileBaseListName(base, ".dir");
  if (FileSizeOf(dir) / static_cast<int64_t>(sizeof(TFileListRec)) <= first) return true;
  return VisitRecords<TFileListRec>(dir, 16384, [&](const TFileListRec& e, int64_t position) {
           if (position >= first) {
             values->push_back((e.Flags & flfDeleted) ? DfxEmpty : FileNameCrc(e.FileName.Str()));
           }
           return true;
         }) != TListRead::kFailed;
}

std::vector<uint64_t> DirDfxValues(const TFileBaseRec& base, int64_t first) {
  std::vector<uint64_t> values;
  DirDfxValues(base, first, &values);
  return values;
}

namespace {

constexpr int64_t kEntrySize = sizeof(TFileListRec);

// Cuts name to size when it is longer; a missing file is left missing.
TResult CutFile(const std::string& name, int64_t size) {
  if (FileSizeOf(name) <= size) return TResult();
  TSharedFile file(name);
  if (!ResetShared(file, 1, kShareFull)) return TResult::Fail(LastFileError, "open", name);
  const int rc = file.Handle->Truncate(size);
  const int close_rc = file.Close();
  return TResult::Of(rc != kIoOk ? rc : close_rc, "cut", name);
}

// Where the descriptions of the entries of ".dir" end in ".des": the end of
// the lines of the entry whose lines start last. Lines are only ever
// appended, so no other entry's lines reach further. A failure when ".des" is
// there but cannot be opened (another program holds it): its end is not
// known then, and a cut at a guess would take good lines with it. A read
// error of the disk ends the run; a ".des" that ends inside those lines
// ends them where its whole lines end.
TResult DescriptionsEnd(const TFileBaseRec& base, int64_t entries, int64_t* end) {
  *end = 0;
  TFileListRec last{};
  bool any = false;
  const std::string dir_name = FileBaseListName(base, ".dir");
  if (!ForEachRecord<TFileListRec>(dir_name, 16384,
                                   [&](const TFileListRec& e, int64_t position) {
                                     if (position >= entries) return false;
                                     if (e.DescLines > 0 && (!any || e.DescPtr >= last.DescPtr)) {
                                       last = e;
                                       any = true;
                                     }
                                     return true;
                                   })) {
    return TResult::Fail(LastFileError, "read", dir_name);
  }
  if (!any) return TResult();
  const std::string des_name = FileBaseListName(base, ".des");
  std::vector<std::string> lines;
  std::unique_ptr<TFileBuffer> des;
  if (OpenBuffered(des, des_name, 4096, 1, bmOpen, kShareFull)) {
    ReadDescLines(*des, last.DescPtr, last.DescLines, &lines);
    (void)des->Close();  // read only: nothing to write out
  } else if (FileExist(des_name)) {
    return TResult::Fail(LastFileError, "open", des_name);
  }
  *end = last.DescPtr + static_cast<int64_t>(DescLineBytes(lines).size());
  return TResult();
}

}  // namespace

TListingSizes ListingSizes(const TFileBaseRec& base) {
  return {FileSizeOf(FileBaseListName(base, ".dir")), FileSizeOf(FileBaseListName(base, ".des")),
          FileSizeOf(FileBaseListName(base, ".dfx"))};
}

TResult CutListingBack(const TFileBaseRec& base, const TListingSizes& sizes) {
  // ".dfx" first and ".dir" last: a value never stands without its entry.
  TResult r = CutFile(FileBaseListName(base, ".dfx"), sizes.Dfx);
  r.Also(CutFile(FileBaseListName(base, ".des"), sizes.Des));
  r.Also(CutFile(FileBaseListName(base, ".dir"), sizes.Dir));
  return r;
}

TResult MendListingTail(const TFileBaseRec& base) {
  const TListingSizes sizes = ListingSizes(base);
  const int64_t entries = sizes.Dir / kEntrySize;
  TListingSizes whole = sizes;
  whole.Dir = entries * kEntrySize;
  whole.Dfx = std::min(sizes.Dfx / 8, entries) * 8;
  if (whole.Dir < sizes.Dir) {
    int64_t end = 0;
    TResult r = DescriptionsEnd(base, entries, &end);
    if (!r) return r;
    whole.Des = end;
  }
  if (whole.Dir == sizes.Dir && whole.Dfx == sizes.Dfx) return TResult();
  return CutListingBack(base, whole);
}

TResult AddFileToBase(const TFileBaseRec& base, TFileListRec& entry,
                      const std::vector<std::string>& desc, TListingStep* failed_step) {
  size_t count = desc.size() > 255 ? 255 : desc.size();
  std::vector<std::string> lines(desc.begin(), desc.begin() + static_cast<ptrdiff_t>(count));
  entry.DescLines = static_cast<uint8_t>(count);
  auto failed = [&](TListingStep step, const TListingSizes* before, TResult r) {
    // A tail that stays is cut by the next append (MendListingTail).
    if (before && !CutListingBack(base, *before))
      WriteLog(1, '!', "  Cannot cut the listing of " + FileBaseListName(base, ".dir") + " back");
    if (failed_step) *failed_step = step;
    return r;
  };
  TResult r = MendListingTail(base);
  if (!r) return failed(TListingStep::kDir, nullptr, std::move(r));
  const TListingSizes sizes = ListingSizes(base);
  const TListingSizes* before = &sizes;
  r = AppendDescLines(FileBaseListName(base, ".des"), lines, &entry.DescPtr);
  if (!r) return failed(TListingStep::kDes, before, std::move(r));
  // The ".dfx" is there before the entry: see MakeDfx.
  r = MakeDfx(base);
  if (!r) return failed(TListingStep::kDfx, before, std::move(r));
  int64_t position = 0;
  const std::string dir_name = FileBaseListName(base, ".dir");
  if (!AppendRecord(dir_name, &entry, sizeof entry, &position)) {
    return failed(TListingStep::kDir, before, TResult::Fail(LastFileError, "write", dir_name));
  }
  // The slot of the entry's own position, so that ".dfx" stays in step with
  // ".dir" even after an earlier append of it failed.
  // A deleted entry's slot holds the empty value, as the pack writes it:
  // the duplicate checks must not find a file that is gone.
  const std::string dfx_name = (entry.Flags & flfDeleted) ? std::string() : entry.FileName.Str();
  r = WriteDfxEntry(base, position, dfx_name);
  if (!r) return failed(TListingStep::kDfx, before, std::move(r));
  return TResult();
}

TResult DeleteListedFile(const TFileBaseRec& base, int64_t position, TFileListRec& entry) {
  entry.Flags |= flfDeleted;
  const std::string dir_name = FileBaseListName(base, ".dir");
  TSharedFile dir(dir_name);
  if (!ResetShared(dir, sizeof entry, kShareFull)) return TResult::Fail(LastFileError, "open", dir_name);
  TResult r;
  if (!WriteBytesAt(dir, position * static_cast<int64_t>(sizeof entry), &entry, sizeof entry))
    r = TResult::Fail(0, "write", dir_name);
  if (!r.Also(TResult::Of(dir.Close(), "write", dir_name))) return r;
  // The entry says deleted: a file or index slot left over is only space.
  // The file as the disk spells it: the listing may name it in another case.
  const std::string file = FindFileCaseless(base.Path.Str() + entry.FileName.Str());
  if (FileExist(file) && !DeleteFile(file)) WriteLog(1, '!', "  Cannot delete " + file);
  if (!WriteDfxEntry(base, position, ""))
    WriteLog(1, '!', "  Cannot write " + FileBaseListName(base, ".dfx"));
  return TResult();
}

}  // namespace kelvo
