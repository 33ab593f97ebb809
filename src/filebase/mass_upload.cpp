// MassUpload: lists the files that a sysop put into a file base's directory
// by hand, with a description from each file's FILE_ID.DIZ or a fixed text.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/dates.h"
#include "common/file_buffer.h"
#include "common/paths.h"
#include "common/strings.h"
#include "data/file_base.h"
#include "data/file_list.h"
#include "filebase/desc_lines.h"
#include "filebase/file_base_walk.h"
#include "filebase/file_id_diz.h"
#include "filebase/tic_listing.h"
#include "filebase/wildcard.h"
#include "runner/globals.h"
#include "runner/ini_reader.h"
#include "filebase/file_processes.h"
#include "runner/status.h"

namespace kelvo {

namespace {

constexpr const char* kSection = "MassUpload";
constexpr int kMaxIgnoreMasks = 100;

struct TUploadSettings {
  std::vector<std::string> Ignore;
  bool ImportFileId = true;
  std::string Uploader = "KELVO";
  std::string NoDescription = "No Description";
};

TUploadSettings ReadSettings() {
  TUploadSettings s;
  if (!IniFile) return s;
  IniFile->SetSequential(true);
  for (;;) {
    std::string mask = IniFile->ReadString(kSection, "ignore", "");
    if (mask.empty()) break;
    if (static_cast<int>(s.Ignore.size()) < kMaxIgnoreMasks) s.Ignore.push_back(Copy(mask, 1, 80));
  }
  IniFile->SetSequential(false);
  s.ImportFileId = IniFile->ReadInteger(kSection, "import_fileid", 1) == 1;
  s.Uploader = IniFile->ReadString(kSection, "uploader_name", s.Uploader);
  s.NoDescription = Copy(IniFile->ReadString(kSection, "no_description", s.NoDescription), 1, 50);
  return s;
}

bool Ignored(const TUploadSettings& s, const std::string& name) {
  for (const std::string& mask : s.Ignore) {
    if (WildcardMatch(mask, name, true)) return true;
  }
  return false;
}

// The ".dfx" values the base had before it was reached, sorted, with those
// of the ".dir" entries that ".dfx" does not cover yet (an add that stopped
// half way), which go into *missing too. False when a listing file exists
// but cannot be read: every file would look new then.
bool LoadListed(const TFileBaseRec& base, std::vector<uint64_t>* values,
                std::vector<uint64_t>* missing) {
  values->clear();
  std::unique_ptr<TFileBuffer> dfx;
  if (OpenBuffered(dfx, FileBaseListName(base, ".dfx"), 4096, 8, bmOpen, kShareFull)) {
    const int64_t count = dfx->RecordCount();
    if (count >= 1) {
      WriteLog(3, '+', "  Allocating " + IntToCommaStr(count * 8));
      values->reserve(static_cast<size_t>(count));
      uint64_t value;
      while (dfx->ReadRecord(&value)) values->push_back(value);
    }
    (void)dfx->Close();  // read only: nothing to write out
  } else if (LastFileError != kIoFileNotFound && LastFileError != kIoPathNotFound) {
    return false;
  }
  if (!DirDfxValues(base, static_cast<int64_t>(values->size()), missing)) return false;
  values->insert(values->end(), missing->begin(), missing->end());
  std::sort(values->begin(), values->end());
  return true;
}

// The three listing files of one base, open for appending.
struct TListing {
  std::unique_ptr<TFileBuffer> Dir, Des, Dfx;
};

enum class TOpened { kOpen, kSkipped, kFailed };

TOpened OpenListing(const TFileBaseRec& base, TListing& l, std::vector<uint64_t>* listed,
                    bool* loaded) {
  if (!OpenBuffered(l.Dir, FileBaseListName(base, ".dir"), 16384, sizeof(TFileListRec),
                    bmAppend, kShareFull)) {
    WriteLog(3, '!', "  Cannot open or create .DIR");
    return TOpened::kSkipped;
  }
  if (!OpenBuffered(l.Des, FileBaseListName(base, ".des"), 8192, 1, bmAppend, kShareFull)) {
    WriteLog(3, '!', "  Cannot open or create .DES");
    return TOpened::kSkipped;
  }
  std::vector<uint64_t> missing;
  if (!LoadListed(base, listed, &missing)) {
    WriteLog(1, '!', "  Cannot read the listing of " + StripPipe(base.Name.Str()) + " (error " +
                         IntToStr(LastFileError) + ")");
    return TOpened::kFailed;
  }
  *loaded = !listed->empty();
  if (!OpenBuffered(l.Dfx, FileBaseListName(base, ".dfx"), 4096, 8, bmAppend, kShareFull)) {
    WriteLog(3, '!', "Cannot open or create .DFX");
    return TOpened::kSkipped;
  }
  // Their values first, so that each new entry's value lands in its slot.
  bool ok = true;
  for (uint64_t value : missing) ok = l.Dfx->WriteRecord(&value) && ok;
  return ok && l.Dfx->Flush() ? TOpened::kOpen : TOpened::kFailed;
}

// Lists the new files of one base; false when its listing could not be
// read or written whole.
bool UploadBase(const TFileBaseRec& base, const TUploadSettings& s, int64_t& count) {
  const std::string path = FileBaseDir(base);
  if (!DirExists(path)) {
    WriteLog(3, '!', "  Base path does not exist: " + base.Path.Str());
    return true;
  }
  const std::string base_name = StripPipe(base.Name.Str());
  // An append that a full disk or a kill cut off is cut back before the
  // first new entry, which would land behind it otherwise.
  const TResult mended = MendListingTail(base);
  if (!mended) {
    WriteLog(1, '!', "  Cannot mend the listing of " + base_name + " (error " +
                         IntToStr(mended.Code()) + ")");
    return false;
  }
  TListing l;
  std::vector<uint64_t> listed;
  bool loaded = false;
  switch (OpenListing(base, l, &listed, &loaded)) {
    case TOpened::kOpen:
      break;
    case TOpened::kSkipped:
      return true;
    case TOpened::kFailed:
      return false;
  }

  bool ok = true;
  // What the listing holds before each add: a failed one is cut back to it.
  TListingSizes before = {l.Dir->Size(), l.Des->Size(), l.Dfx->Size()};
  for (const DirEntry& file : ListDirectory(path)) {
    if (!file.is_regular) continue;
    if (Ignored(s, file.name)) {
      WriteLog(3, '+', "  Ignored " + file.name);
      continue;
    }
    // A file echo's copy on its way into the base (or one a killed toss
    // left) is not a file of the sysop's.
    if (IsTossScratchName(file.name)) {
      WriteLog(3, '+', "  Passed over " + file.name + ", a copy of FileToss");
      continue;
    }
    // A name too long for the listing: the file is kept and listed under
    // one that fits, as the file echoes keep theirs.
    std::string name = ListedFileName(file.name);
    if (std::binary_search(listed.begin(), listed.end(), FileNameCrc(name))) continue;
    if (name != file.name && KeepUnderListedName(path, file.name).empty()) {
      WriteLog(1, '!', "  Cannot rename " + file.name + " to " + name + "; not listed");
      continue;
    }
    WriteLog(1, '+', "    Add: " + file.name + " To: " + base_name +
                         (name == file.name ? "" : " as " + name));

    TFileListRec entry{};
    entry.FileName = name;
    entry.Size = static_cast<int32_t>(file.size);
    entry.DateTime = CurrentPackedTime();
    entry.Uploader = s.Uploader;
    before = {l.Dir->Size(), l.Des->Size(), l.Dfx->Size()};
    entry.DescPtr = static_cast<uint32_t>(before.Des);
    TDescLines desc;
    if (s.ImportFileId) GetFileIdDiz(path + name, desc, TempPath);
    if (desc.Count() == 0) desc.Add(s.NoDescription);
    entry.DescLines = static_cast<uint8_t>(desc.Count());

    // The description is on disk before the entry that points at it, and
    // the entry before its checksum: whatever a kill or a full disk stops,
    // an entry never stands without its description, nor a checksum
    // without its entry. (An entry written before its lines once kept no
    // description for good.)
    const uint64_t crc = FileNameCrc(name);
    ok = WriteDescLines(*l.Des, desc.Lines) && l.Des->Flush();
    ok = ok && l.Dir->WriteRecord(&entry) && l.Dir->Flush();
    ok = ok && l.Dfx->WriteRecord(&crc) && l.Dfx->Flush();
    CleanDirectory(TempPath);
    if (!ok) break;
    count++;
  }
  ok = l.Dir->Close() && ok;
  ok = l.Des->Close() && ok;
  ok = l.Dfx->Close() && ok;
  // Whole or absent: what a failed add wrote goes, and the next run adds it.
  // A cut that fails too leaves a torn tail, which the next run mends first.
  if (!ok) {
    const TResult cut = CutListingBack(base, before);
    if (!cut) {
      WriteLog(1, '!', "  Cannot cut back the listing of " + base_name + " (error " +
                           IntToStr(cut.Code()) + ")");
    }
  }
  if (loaded) WriteLog(3, '+', "  Free " + IntToCommaStr(static_cast<int64_t>(listed.size()) * 8));
  if (!ok) WriteLog(1, '!', "  Cannot write the listing of " + base_name);
  return ok;
}

}  // namespace

void MassUpload() {
  ProcessName("Mass Upload Files", true);
  ProcessStatus(psWorking, false);
  const TUploadSettings settings = ReadSettings();

  int64_t count = 0;
  bool ok = true;
  if (ForEachFileBase(8192, TBaseDisplay::kShown, [&](const TFileBaseRec& base) {
        ok = UploadBase(base, settings, count) && ok;
      }) == TListRead::kFailed) {
    ok = false;
  }
  ProcessResult("Uploaded |15" + IntToStr(count) + " |07file(s)", true);
  ProcessStatus(ok ? psDone : psWarning, true);
}

}  // namespace kelvo
