/*
 * Answers whether a box holds a name in any case by merging one cached directory read with the
 * names this run wrote, then asking the disk about the candidate left.
 */
#include "filebase/filebox_names.h"

#include <algorithm>

#include "common/paths.h"

namespace kelvo {

bool TFileBoxNames::Taken(const std::string& box, const std::string& name) {
  if (NameTaken(box + name)) return FileExist(box + name);
  TBox& b = Boxes[box];
  if (!b.Read) {
    b.Names.Read(box);
    b.Read = true;
  }
  // Every spelling the box has of the name: as read, and as this run wrote.
  std::vector<std::string> spellings;
  std::string on_disk;
  switch (b.Names.Find(name, &on_disk, &spellings)) {
    case NameMatch::kExact:
    case NameMatch::kOtherCase: spellings = {on_disk}; break;
    case NameMatch::kAmbiguous: break;
    case NameMatch::kMissing: spellings.clear(); break;
  }
  // A spelling both read and added must count once, or a lone file would look like several and
  // take the FindFileCaseless path.
  auto added = b.Added.find(FoldCase(name));
  if (added != b.Added.end())
    for (const std::string& spelt : added->second)
      if (std::find(spellings.begin(), spellings.end(), spelt) == spellings.end()) spellings.push_back(spelt);
  if (spellings.empty()) return false;
  // The cached listing may be stale, so a file removed since then counts as not taken.
  if (spellings.size() == 1) return FileExist(box + spellings[0]);
  // Several spellings: the disk's own rule decides.
  return FileExist(FindFileCaseless(box + name));
}

void TFileBoxNames::Added(const std::string& box, const std::string& name) {
  // Leaves Read unset, so a box first met here is still read by a later Taken that needs it.
  std::vector<std::string>& spellings = Boxes[box].Added[FoldCase(name)];
  if (std::find(spellings.begin(), spellings.end(), name) == spellings.end()) spellings.push_back(name);
}

}  // namespace kelvo
