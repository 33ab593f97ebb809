// Replacing the files of a base with new ones (the packs of JAM bases and
// of file base listings) so that no crash, failed rename or full disk can
// leave the base lost, or half old and half new.
//
// The new files are first put beside the base under staged names (base +
// extension + ".new"; copied when they come from another file system) and
// synced to the disk. Then the commit marker (base + ".commit") is
// written: from that moment the new base counts. Then the staged files go
// in place and the marker is removed. A marker that is still there says
// that this is due; FinishBaseReplacement does it, and every open of a JAM
// base (TJamBase::OpenBase) runs it first, as the start of every run does
// for the file base listings. Staged files without a marker are what an
// interrupted replacement left before it committed (or after it finished);
// the old base is whole, and the next replacement removes them.
//
// Listings go in place by renames. A JAM base keeps its own files: other
// JAM software holds them open or waits on the JAM lock to append to them,
// and a file renamed away would take what it then writes along. So the
// staged files are written into the base's files, under the JAM lock, each
// cut to its new size and synced, and the marker goes before the lock is
// released (a finish repeated after that would write over what others
// appended since). A writer that waited on the lock then finds the packed
// base in the files it holds.
#ifndef KELVO_DATA_BASE_REPLACE_H_
#define KELVO_DATA_BASE_REPLACE_H_

#include <string>
#include <vector>

namespace kelvo {

// The files of a JAM base that a replacement may put in place, in the
// order of the renames: the four JAM files and the export mark.
extern const char* const kReplaceExts[5];

// What one kind of base replaces: the extensions of its files in the order
// they go in place, the extension of its commit marker, and for a base
// written in place the extension of the file whose first byte carries the
// JAM lock (null: renames).
struct TReplaceSet {
  const char* const* Exts;
  int Count;
  const char* MarkerExt;
  const char* LockExt = nullptr;
};
extern const TReplaceSet kJamReplaceSet;  // kReplaceExts, ".commit", in place under ".jhr"

std::string StagedFileName(const std::string& base_path, const std::string& ext);
std::string CommitMarkerName(const std::string& base_path,
                             const TReplaceSet& set = kJamReplaceSet);

// One new file of the base: its extension (one of the set's) and where it
// lies now.
struct TNewBaseFile {
  std::string Ext;
  std::string Source;
};

enum class TReplaceOutcome {
  kReplaced,     // the new files are in place
  kUnchanged,    // nothing was replaced: the old base is whole
  kUnfinished,   // committed, but putting a file in place failed: the next open finishes it
};

// Puts files in place of the base's files of the same extensions. *code is
// 0, or the code of the step that failed. The sources are gone afterwards
// unless the outcome is kUnchanged.
[[nodiscard]] TReplaceOutcome ReplaceBaseFiles(const std::string& base_path,
                                 const std::vector<TNewBaseFile>& files, int* code,
                                 const TReplaceSet& set = kJamReplaceSet);

// Finishes a committed replacement: puts the staged files that are still
// there in place of the base's files and removes the marker. 0 when no
// replacement is due (any more); else the code of the step that failed.
[[nodiscard]] int FinishBaseReplacement(const std::string& base_path,
                          const TReplaceSet& set = kJamReplaceSet);

}  // namespace kelvo

#endif  // KELVO_DATA_BASE_REPLACE_H_
