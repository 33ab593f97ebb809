// Putting the packed listing of a file base (".dir", ".des", ".dfx") in
// place of the old one. The three files go in together through a committed
// replacement (data/base_replace.h), so that no crash or failed rename
// leaves entries that point into another listing's descriptions: the start
// of every run finishes one that a crash interrupted. While the files
// change, the old ".dir" is locked exclusively and is the last to be
// replaced, so that a program that reads or extends the listing with its
// ".dir" open waits and never finds the three files out of step, and an
// entry it added before the lock shows as a change instead of being lost.
#ifndef KELVO_FILEBASE_LISTING_REPLACE_H_
#define KELVO_FILEBASE_LISTING_REPLACE_H_

#include <cstdint>
#include <string>

#include "data/file_base.h"
#include "data/base_replace.h"

namespace kelvo {

// The listing files in the order of the renames, and their marker.
extern const TReplaceSet kListingReplaceSet;

enum class TListingReplace {
  kReplaced,    // the new listing is in place
  kChanged,     // the old ".dir" or ".des" is not the size it was: nothing done
  kLocked,      // another program held the old ".dir" past the retries
  kUnchanged,   // a step failed before the commit: the old listing is whole
  kUnfinished,  // committed, a rename failed: the next run finishes it
};

// Puts scratch + ".dir", ".des" and ".dfx" in place of the base's listing,
// provided the old ".dir" and ".des" still have the sizes the new listing
// was made from. *code is the code of the step that failed, or 0.
TListingReplace ReplaceListing(const TFileBaseRec& base, const std::string& scratch,
                               int64_t dir_size, int64_t des_size, int* code);

// Finishes every committed listing replacement of the bases in
// "fbases.dat" that a crash interrupted, with a log line for each.
void FinishListingReplacements();

}  // namespace kelvo

#endif  // KELVO_FILEBASE_LISTING_REPLACE_H_
