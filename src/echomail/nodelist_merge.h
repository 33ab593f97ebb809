// MergeNodeLists builds the merged "nodelist.txt" of the data directory: for
// each configured nodelist it unpacks the archived issues, picks the newest
// issue among the plain and the unpacked ones, and appends it without
// comments (and, when asked, without Down and Pvt lines).
//
// The new list is built beside the old one and renamed over it only when
// it is complete, so the system always has a "nodelist.txt".
#ifndef KELVO_ECHOMAIL_NODELIST_MERGE_H_
#define KELVO_ECHOMAIL_NODELIST_MERGE_H_

#include <cstdint>
#include <string>

namespace kelvo {

void MergeNodeLists();

// One file found by a nodelist search: its name (without directory), its
// modification time, DOS packed, and the year of the issue that its header
// line names (0 when it has none; the year of Time counts then).
struct TNodelistEntry {
  std::string Name;
  uint32_t Time = 0;
  int Year = 0;
};

struct TNodelistFilter {
  bool StripDown = false;
  bool StripPrivate = false;
};

// The newest issue among the files named mask + ".*" whose extension is a
// day number. With members_only, only regular files count (what an
// archiver unpacked may be a link to anywhere).
bool FindNewestNodelist(TNodelistEntry& best, const std::string& mask, bool members_only);
// The newer of two issues, by year and then day number: 1 for a, 2 for b.
int CompareNodelists(const TNodelistEntry& a, const TNodelistEntry& b);
// Unpacks every archived issue of mask into the scratch directory. What
// an archiver stamps with the time of extraction gets its archive's time.
void ExtractNodelists(const std::string& mask);
// Appends the lines of source that pass the filter to destination (created
// when missing); a Ctrl-Z ends the source. False when destination could not be written whole; a
// source that cannot be opened adds nothing. With member, source must be a
// regular file, not a link.
bool AppendNodelist(const std::string& source, const std::string& destination,
                    const TNodelistFilter& filter, bool member);
// Merges the newest issue of one nodelist into destination; false when
// writing it failed.
bool MergeNodelist(const std::string& mask, const std::string& destination,
                   const TNodelistFilter& filter);

}  // namespace kelvo

#endif  // KELVO_ECHOMAIL_NODELIST_MERGE_H_
