/*
 * Keeps the journal as a file of fixed-size records, with no state between calls: each one goes to
 * the disk anew.
 */
#include "msgbase/post_journal.h"

#include <cstring>

#include "common/paths.h"
#include "data/data_files.h"
#include "data/record_file.h"

namespace kelvo {

std::string PostJournalName() { return DataFileName(kPostJournalFile); }

bool ReadPostJournal(std::vector<TPostJournalRec>* records) {
  records->clear();
  const std::string name = PostJournalName();
  if (!FileExist(name)) return true;
  // Read apart from the caller's vector, so a failed read leaves that one empty, not partly
  // filled.
  std::vector<TPostJournalRec> all;
  if (!ReadAllRecords(name, &all)) return false;
  for (const TPostJournalRec& r : all) {
    if (std::memcmp(r.Signature, "KPT1", 4) == 0) records->push_back(r);
  }
  return true;
}

bool AppendPostJournal(const TPostJournalRec& rec) {
  return AppendRecord(PostJournalName(), &rec, sizeof rec);
}

// A missing journal counts as removed, so a run that noted no post succeeds too.
bool RemovePostJournal() {
  const std::string name = PostJournalName();
  return !FileExist(name) || DeleteFile(name);
}

}  // namespace kelvo
