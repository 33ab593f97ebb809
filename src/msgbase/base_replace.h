// Replacing the files of a JAM base with new ones (the pack) so that no
// crash, failed rename or full disk can leave the base lost, or half old
// and half new.
//
// The new files are first put beside the base under staged names (base +
// extension + ".new"; copied when they come from another file system) and
// synced to the disk. Then the commit marker (base + ".commit") is
// written: from that moment the new base counts. Then each staged file is
// renamed over its old one and the marker is removed. A marker that is
// still there says that renames are due; FinishBaseReplacement does them,
// and every open of the base (TJamBase::OpenBase) runs it first. Staged
// files without a marker are what an interrupted replacement left before
// it committed; the old base is whole, and the next replacement removes
// them.
#ifndef KELVO_MSGBASE_BASE_REPLACE_H_
#define KELVO_MSGBASE_BASE_REPLACE_H_

#include <string>
#include <vector>

namespace kelvo {

// The files of a base that a replacement may put in place, in the order
// of the renames: the four JAM files and the export mark.
extern const char* const kReplaceExts[5];

std::string StagedFileName(const std::string& base_path, const std::string& ext);
std::string CommitMarkerName(const std::string& base_path);

// One new file of the base: its extension (one of kReplaceExts) and where
// it lies now.
struct TNewBaseFile {
  std::string Ext;
  std::string Source;
};

enum class TReplaceOutcome {
  kReplaced,     // the new files are in place
  kUnchanged,    // nothing was replaced: the old base is whole
  kUnfinished,   // committed, but a rename failed: the next open finishes it
};

// Puts files in place of the base's files of the same extensions. *code is
// 0, or the code of the step that failed. The sources are gone afterwards
// unless the outcome is kUnchanged.
TReplaceOutcome ReplaceBaseFiles(const std::string& base_path,
                                 const std::vector<TNewBaseFile>& files, int* code);

// Finishes a committed replacement: renames the staged files that are
// still there over the base's files and removes the marker. 0 when no
// replacement is due (any more); else the code of the rename that failed.
int FinishBaseReplacement(const std::string& base_path);

}  // namespace kelvo

#endif  // KELVO_MSGBASE_BASE_REPLACE_H_
