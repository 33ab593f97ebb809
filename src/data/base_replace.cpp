#include "data/base_replace.h"

#include <memory>

#include <vector>

#include "common/file_access.h"
#include "common/jam_lock.h"
#include "common/paths.h"
#include "platform/env.h"
#include "platform/stop_signals.h"

namespace kelvo {

const char* const kReplaceExts[5] = {".jhr", ".jdt", ".jdx", ".jlr", ".xlr"};
const TReplaceSet kJamReplaceSet = {kReplaceExts, 5, ".commit", ".jhr"};

std::string StagedFileName(const std::string& base_path, const std::string& ext) {
  return base_path + ext + ".new";
}

std::string CommitMarkerName(const std::string& base_path, const TReplaceSet& set) {
  return base_path + set.MarkerExt;
}

namespace {

// 0 and *exists when name could be looked at; a missing name or directory
// is no error.
int LookAt(const std::string& name, bool* exists) {
  FileInfo info;
  int rc = CurrentEnv()->GetFileInfo(name, &info, false);
  *exists = rc == kIoOk && info.exists;
  if (rc == kIoFileNotFound || rc == kIoPathNotFound) rc = kIoOk;
  return rc;
}

int DeleteIfThere(const std::string& name) {
  bool exists = false;
  int rc = LookAt(name, &exists);
  if (rc == kIoOk && exists) rc = CurrentEnv()->DeleteFile(name);
  return rc == kIoFileNotFound ? kIoOk : rc;
}

int DiscardStaged(const std::string& base_path, const TReplaceSet& set) {
  int first = kIoOk;
  for (int i = 0; i < set.Count; ++i) {
    int rc = DeleteIfThere(StagedFileName(base_path, set.Exts[i]));
    if (first == kIoOk) first = rc;
  }
  return first;
}

// Writes the data of name to the disk, so that a rename after it never puts
// a file in place whose blocks are not there yet.
int SyncFile(const std::string& name) {
  OpenOptions options;
  options.access = Access::kRead;
  std::unique_ptr<File> f;
  int rc = CurrentEnv()->OpenFile(name, options, &f);
  if (rc != kIoOk) return rc;
  rc = f->Sync();
  int close_rc = f->Close();
  return rc != kIoOk ? rc : close_rc;
}

// The new file beside the base: renamed there, or copied from another file
// system.
int Stage(const TNewBaseFile& file, const std::string& staged) {
  Env* env = CurrentEnv();
  int rc = env->RenameFile(file.Source, staged);
  if (rc == kIoNotSameDevice) {
    if (CopyFile(file.Source, staged, false)) {
      rc = kIoOk;
      // The copy is staged; a source that stays is only space.
      (void)env->DeleteFile(file.Source);
    } else {
      rc = LastFileError != kIoOk ? LastFileError : kIoDiskWrite;
    }
  }
  if (rc == kIoOk) rc = SyncFile(staged);
  return rc;
}

int WriteMarker(const std::string& name, const std::string& text) {
  OpenOptions options;
  options.access = Access::kWrite;
  options.create = true;
  options.truncate = true;
  std::unique_ptr<File> f;
  int rc = CurrentEnv()->OpenFile(name, options, &f);
  if (rc != kIoOk) return rc;
  size_t wrote = 0;
  rc = f->Write(text.data(), text.size(), &wrote);
  if (rc == kIoOk && wrote != text.size()) rc = kIoDiskWrite;
  if (rc == kIoOk) rc = f->Sync();
  int close_rc = f->Close();
  return rc != kIoOk ? rc : close_rc;
}

// The bytes of the file staged written into target from its start, target
// cut to their length and synced.
int WriteInto(File& target, const std::string& staged) {
  OpenOptions options;
  options.access = Access::kRead;
  std::unique_ptr<File> from;
  int rc = CurrentEnv()->OpenFile(staged, options, &from);
  if (rc != kIoOk) return rc;
  // Its room is kept for the next file: a megabyte made anew (and its
  // pages faulted in) for each file of each small base cost more than the
  // copy.
  thread_local std::vector<uint8_t> block(1 << 20);
  int64_t at = 0;
  for (;;) {
    size_t got = 0;
    rc = from->Read(block.data(), block.size(), &got);
    if (rc != kIoOk || got == 0) break;
    size_t wrote = 0;
    rc = target.Seek(at);
    if (rc == kIoOk) rc = target.Write(block.data(), got, &wrote);
    if (rc == kIoOk && wrote != got) rc = kIoDiskWrite;
    if (rc != kIoOk) break;
    at += static_cast<int64_t>(got);
  }
  from->Close();
  if (rc == kIoOk) rc = target.Truncate(at);
  if (rc == kIoOk) rc = target.Sync();
  return rc;
}

int RenameStaged(const std::string& base_path, const TReplaceSet& set) {
  for (int i = 0; i < set.Count; ++i) {
    const std::string ext = set.Exts[i];
    const std::string staged = StagedFileName(base_path, ext);
    bool there = false;
    int rc = LookAt(staged, &there);
    // Over the file as the disk spells it: a base whose files are in
    // another case than its record says must not get a second set.
    if (rc == kIoOk && there) {
      rc = CurrentEnv()->RenameFile(staged, FindFileCaseless(base_path + ext));
    }
    if (rc != kIoOk) return rc;
  }
  return kIoOk;
}

// Under the JAM lock, taken through the one descriptor of the lock file
// that this writes through too (closing another would drop the lock): the
// staged files written into the base's files, then the marker removed.
int WriteStagedInPlace(const std::string& base_path, const TReplaceSet& set,
                       const std::string& marker) {
  // The files as the disk spells them (see RenameStaged).
  TSharedFile lock(FindFileCaseless(base_path + set.LockExt));
  if (!ResetShared(lock, 1, kShareFull)) {
    if (LastFileError != kIoFileNotFound || !RewriteShared(lock, 1, kShareFull)) return LastFileError;
  }
  if (!LockJamBase(lock)) return LastFileError;
  int rc = kIoOk;
  for (int i = 0; i < set.Count && rc == kIoOk; ++i) {
    const std::string ext = set.Exts[i];
    const std::string staged = StagedFileName(base_path, ext);
    bool there = false;
    rc = LookAt(staged, &there);
    if (rc != kIoOk || !there) continue;
    if (ext == set.LockExt) {
      rc = WriteInto(*lock.Handle, staged);
      continue;
    }
    OpenOptions options;
    options.access = Access::kReadWrite;
    options.create = true;
    std::unique_ptr<File> target;
    rc = CurrentEnv()->OpenFile(FindFileCaseless(base_path + ext), options, &target);
    if (rc != kIoOk) break;
    rc = WriteInto(*target, staged);
    int close_rc = target->Close();
    if (rc == kIoOk) rc = close_rc;
  }
  // The base is whole in its own files now. The marker goes while the lock
  // is held; should it not go, the staged files do, so that no later finish
  // writes them over what others append once the lock is free.
  if (rc == kIoOk && DeleteIfThere(marker) != kIoOk) rc = DiscardStaged(base_path, set);
  UnlockJamBase(lock);
  int close_rc = lock.Close();
  if (rc == kIoOk) rc = close_rc;
  return rc;
}

}  // namespace

int FinishBaseReplacement(const std::string& base_path, const TReplaceSet& set) {
  const std::string marker = CommitMarkerName(base_path, set);
  bool due = false;
  int rc = LookAt(marker, &due);
  if (rc != kIoOk || !due) return rc;
  // A stop signal waits until the base is whole again: stopped half way,
  // the base would stay part old and part new until the next run, and what
  // the BBS wrote into it meanwhile would go when that run finishes it.
  TStopDeferral whole_first;
  if (set.LockExt != nullptr) {
    rc = WriteStagedInPlace(base_path, set, marker);
    // What is left of the staged files is of no use any more.
    if (rc == kIoOk) DiscardStaged(base_path, set);
    return rc;
  }
  rc = RenameStaged(base_path, set);
  if (rc != kIoOk) return rc;
  // Every staged file is in place: the base is whole whatever the marker
  // does now. One that cannot go is harmless, as nothing is left to rename;
  // the next replacement will not start before it is gone.
  (void)CurrentEnv()->DeleteFile(marker);
  return kIoOk;
}

TReplaceOutcome ReplaceBaseFiles(const std::string& base_path,
                                 const std::vector<TNewBaseFile>& files, int* code,
                                 const TReplaceSet& set) {
  const std::string marker = CommitMarkerName(base_path, set);
  // A marker left from before must be gone before anything is staged: a
  // crash while staging would otherwise put half-staged files in place.
  *code = FinishBaseReplacement(base_path, set);
  bool stale = false;
  if (*code == kIoOk) *code = LookAt(marker, &stale);
  if (*code == kIoOk && stale) *code = kIoAccessDenied;
  // Staged files of an earlier replacement that never committed go too, so
  // that a later finish puts only files of this one in place.
  if (*code == kIoOk) *code = DiscardStaged(base_path, set);
  if (*code != kIoOk) return TReplaceOutcome::kUnchanged;

  for (const TNewBaseFile& f : files) {
    *code = Stage(f, StagedFileName(base_path, f.Ext));
    if (*code != kIoOk) {
      DiscardStaged(base_path, set);
      return TReplaceOutcome::kUnchanged;
    }
  }
  // From the commit on, a stop signal waits until the new files are in
  // place (see FinishBaseReplacement).
  TStopDeferral whole_first;
  *code = WriteMarker(marker, "Kelvo: the files " + base_path +
                                  ".*.new replace the base's files; Kelvo puts them in "
                                  "place before it uses the base again.\r\n");
  if (*code != kIoOk) {
    // Without a marker nothing was committed. A marker that cannot be
    // removed counts as written: the staged files are whole, so the
    // replacement goes ahead.
    if (DeleteIfThere(marker) == kIoOk) {
      DiscardStaged(base_path, set);
      return TReplaceOutcome::kUnchanged;
    }
  }
  *code = FinishBaseReplacement(base_path, set);
  return *code == kIoOk ? TReplaceOutcome::kReplaced : TReplaceOutcome::kUnfinished;
}

}  // namespace kelvo
