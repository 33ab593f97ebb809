// What a reader of a file base's listing that shares no code with the
// program (the BBS, say) finds wrong in it, read from the raw bytes: a
// ".dir" of whole 121-byte entries, the description of every live entry
// whole inside ".des", and a ".dfx" of whole 8-byte values, no more of them
// than entries, each the name checksum of its entry (all ones for a deleted
// one). A ".dfx" shorter than ".dir" is allowed: the entries past its end
// are the ones an add that was cut off did not reach, and the duplicate
// checks read them from ".dir".
#ifndef KELVO_TESTS_SUPPORT_LISTING_CHECK_H_
#define KELVO_TESTS_SUPPORT_LISTING_CHECK_H_

#include <string>
#include <vector>

#include "data/file_base.h"

namespace kelvo::test {

// Empty when the listing of base is whole; else what is wrong, for a
// failure message.
std::string ListingFaults(const TFileBaseRec& base);

// The live entries of the listing as "NAME: first description line", in
// listing order, read from the raw bytes.
std::vector<std::string> ListedNames(const TFileBaseRec& base);

}  // namespace kelvo::test

#endif  // KELVO_TESTS_SUPPORT_LISTING_CHECK_H_
