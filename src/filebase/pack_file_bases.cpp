// PackFileBases: rewrites the three listing files of every file base
// without deleted entries and without description text no entry uses any
// more, rebuilds ".dfx" from ".dir", and (when asked) checks each listed
// file against the disk.
//
// The new files are built in the scratch directory and put in place only
// when complete, all three together (listing_replace.h): a crash or a
// failed rename never leaves a listing half old and half new.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/file_access.h"
#include "common/file_buffer.h"
#include "common/paths.h"
#include "common/strings.h"
#include "data/data_files.h"
#include "data/file_base.h"
#include "data/file_list.h"
#include "filebase/file_base_walk.h"
#include "filebase/listing_replace.h"
#include "platform/disk_names.h"
#include "runner/globals.h"
#include "runner/ini_reader.h"
#include "filebase/file_processes.h"
#include "runner/status.h"

namespace kelvo {

namespace {

constexpr const char* kSection = "PackFileBases";
// A listing that keeps changing while it is packed is left for the next run.
constexpr int kPackAttempts = 3;
const char* const kListExts[3] = {".dir", ".dfx", ".des"};

struct TPackSettings {
  bool CheckFiles = true;
  bool RemoveMissing = false;
};

struct TPackCounts {
  int64_t Removed = 0;
  int64_t Saved = 0;
};

// What one pass over a base's listing made of it, from old files of the
// sizes given.
struct TPackPass {
  enum { kBuilt, kChanged, kSkipped } Outcome = kSkipped;
  int64_t DirSize = 0;
  int64_t DesSize = 0;
  TPackCounts Counts;
  std::vector<std::pair<uint8_t, std::string>> Log;
};

std::string ScratchName(const TFileBaseRec& base, const char* ext) {
  return TempPath + base.FileName.Str() + ext;
}

// Scratch files go with the scratch directory at the next start anyway.
void DeleteScratch(const TFileBaseRec& base) {
  for (const char* ext : kListExts) (void)DeleteFile(ScratchName(base, ext));
}

// Checks the entry against its file, found in files (the base directory
// dir, read once) by the case rule of Env::FindName; false when it is to be
// left out.
bool CheckAgainstDisk(const std::string& dir, const DirIndex& files,
                      const TPackSettings& settings, TFileListRec& entry, TPackPass& pass) {
  const std::string name = entry.FileName.Str();
  std::string on_disk;
  std::vector<std::string> spellings;
  const NameMatch match = files.Find(name, &on_disk, &spellings);
  if (match == NameMatch::kAmbiguous) {
    // Which of them the entry means is not known: it stays as it is.
    NoteAmbiguousName(dir + name, spellings);
    return true;
  }
  // Missing means not there at all: an empty file is there.
  const bool present = match != NameMatch::kMissing && FileExist(dir + on_disk);
  const int64_t size = present ? FileSizeOf(dir + on_disk) : 0;
  if (size != entry.Size) {
    pass.Log.emplace_back(2, "    Adjust size " + IntToCommaStr(size) + " " + name);
    entry.Size = static_cast<int32_t>(size);
  }
  if (present) return true;
  if (settings.RemoveMissing) {
    pass.Counts.Removed++;
    pass.Log.emplace_back(2, "    Removing missing file " + name);
    return false;
  }
  if (!(entry.Flags & flfOffline)) {
    entry.Flags |= flfOffline;
    pass.Log.emplace_back(2, "    Setting OFFLINE " + name);
  }
  return true;
}

// Builds the new listing of base in the scratch directory from the old one.
TPackPass BuildPacked(const TFileBaseRec& base, const TPackSettings& settings) {
  TPackPass pass;
  std::unique_ptr<TFileBuffer> old_dir, old_des;
  if (!OpenBuffered(old_dir, FileBaseListName(base, ".dir"), 16384, sizeof(TFileListRec),
                    bmOpen, kShareFull) ||
      !OpenBuffered(old_des, FileBaseListName(base, ".des"), 1024, 1, bmOpen, kShareFull)) {
    return pass;
  }
  const int64_t old_dir_size = old_dir->Size();
  const int64_t old_des_size = old_des->Size();
  pass.DirSize = old_dir_size;
  pass.DesSize = old_des_size;

  std::unique_ptr<TFileBuffer> new_dir, new_des, new_dfx;
  if (!OpenBuffered(new_dir, ScratchName(base, ".dir"), 16384, sizeof(TFileListRec), bmCreate,
                    kShareExclusive) ||
      !OpenBuffered(new_des, ScratchName(base, ".des"), 8192, 1, bmCreate, kShareExclusive) ||
      !OpenBuffered(new_dfx, ScratchName(base, ".dfx"), 4096, 8, bmCreate, kShareExclusive)) {
    return pass;
  }

  // A directory that is missing as a whole (a share that is not mounted)
  // says nothing about its files: checking it would take every file offline.
  const std::string dir = FileBaseDir(base);
  bool check = settings.CheckFiles;
  if (check && !DirExists(dir)) {
    check = false;
    pass.Log.emplace_back(2, "  Base path does not exist, files not checked: " + dir);
  }
  DirIndex files;
  if (check && files.Read(dir) != kIoOk) {
    check = false;
    pass.Log.emplace_back(2, "  Base path cannot be read, files not checked: " + dir);
  }

  bool ok = true;
  TFileListRec entry;
  std::vector<std::string> lines;
  while (old_dir->ReadRecord(&entry)) {
    if (entry.Flags & flfDeleted) {
      pass.Log.emplace_back(2, "    Removing entry " + entry.FileName.Str());
      pass.Counts.Removed++;
      continue;
    }
    if (check && !CheckAgainstDisk(dir, files, settings, entry, pass)) continue;
    ReadDescLines(*old_des, entry.DescPtr, entry.DescLines, &lines);
    entry.DescPtr = static_cast<uint32_t>(new_des->Size());
    entry.DescLines = static_cast<uint8_t>(lines.size());
    ok = WriteDescLines(*new_des, lines) && ok;
    const uint64_t crc = FileNameCrc(entry.FileName.Str());
    ok = new_dir->WriteRecord(&entry) && ok;
    ok = new_dfx->WriteRecord(&crc) && ok;
  }

  const bool changed = old_dir->Size() != old_dir_size || old_des->Size() != old_des_size;
  pass.Counts.Saved = (old_dir_size - new_dir->Size()) + (old_des_size - new_des->Size());
  (void)old_dir->Close();  // read only: nothing to write out
  (void)old_des->Close();
  ok = new_dir->Close() && ok;
  ok = new_des->Close() && ok;
  ok = new_dfx->Close() && ok;
  if (!ok) {
    DeleteScratch(base);
    return pass;
  }
  pass.Outcome = changed ? TPackPass::kChanged : TPackPass::kBuilt;
  return pass;
}

// Packs one base; the listing is replaced only when a whole pass saw it
// unchanged.
void PackBase(const TFileBaseRec& base, const TPackSettings& settings, TPackCounts& totals) {
  for (int attempt = 1; attempt <= kPackAttempts; ++attempt) {
    TPackPass pass = BuildPacked(base, settings);
    if (pass.Outcome == TPackPass::kSkipped) return;
    int code = kIoOk;
    TListingReplace replaced =
        pass.Outcome == TPackPass::kChanged
            ? TListingReplace::kChanged
            : ReplaceListing(base, TempPath + base.FileName.Str(), pass.DirSize, pass.DesSize,
                             &code);
    if (replaced == TListingReplace::kChanged) {
      WriteLog(2, '!', "  Listing changed while packing: " + base.FileName.Str());
      continue;
    }
    if (replaced == TListingReplace::kLocked || replaced == TListingReplace::kUnchanged) {
      DeleteScratch(base);
      WriteLog(1, '!', "  Cannot replace the listing of " + base.FileName.Str() +
                           ", left as it was (error " + IntToStr(code) + ")");
      return;
    }
    if (replaced == TListingReplace::kUnfinished) {
      WriteLog(1, '!', "  Replacement of the listing of " + base.FileName.Str() +
                           " unfinished (error " + IntToStr(code) + "), completed by the next run");
    }
    for (const auto& [level, text] : pass.Log) WriteLog(level, '+', text);
    totals.Removed += pass.Counts.Removed;
    totals.Saved += pass.Counts.Saved;
    return;
  }
  DeleteScratch(base);
  WriteLog(1, '!', "  Listing kept changing, not packed: " + base.FileName.Str());
}

}  // namespace

void PackFileBases() {
  ProcessName("Pack File Bases", true);
  ProcessStatus(psWorking, false);
  TPackSettings settings;
  if (IniFile) {
    settings.CheckFiles = IniFile->ReadBoolean(kSection, "check_files", true);
    settings.RemoveMissing = IniFile->ReadBoolean(kSection, "remove_missing", false);
  }

  TPackCounts totals;
  const TListRead read = ForEachFileBase(
      8192, TBaseDisplay::kShown, [&](const TFileBaseRec& base) { PackBase(base, settings, totals); });
  ProcessResult("Removed |15" + IntToStr(totals.Removed) + " |07records, |15" +
                    IntToStr(totals.Saved) + " |07bytes",
                true);
  ProcessStatus(read == TListRead::kFailed ? psWarning : psDone, true);
}

}  // namespace kelvo
