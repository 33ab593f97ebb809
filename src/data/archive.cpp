/*
 * Finds an archiver's record by scanning the archivers' file and copying out the first entry that
 * passes the test.
 */
#include "data/archive.h"

#include "common/strings.h"
#include "data/data_files.h"
#include "data/record_file.h"

namespace kelvo {

std::string ArchiversFileName() { return DataFileName(kArchiversFile); }

bool FindArchiver(const std::string& type, TArchiveRec& rec) {
  std::string wanted = UpperCase(type);
  // A negative result means no match, so 0 counts as found.
  return FindFirstRecord<TArchiveRec>(
             ArchiversFileName(),
             [&](const TArchiveRec& r) {
               return r.Active != 0 && (r.OSType == kArcOsAny || r.OSType == kArcOsThis) &&
                      UpperCase(r.Ext.Str()) == wanted;
             },
             &rec) >= 0;
}

}  // namespace kelvo
