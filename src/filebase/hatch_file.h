// The hatch file "hatch.dat" in the data directory: the sysop's list of files
// to send out into file echoes, one entry a line: the base's Index, a file
// name (in the base's directory, or a full path that is copied in) and an
// optional replace mask. Each file is listed in its base unless it is
// listed already, and forwarded with a new TIC to every linked node. The
// file is consumed: it is deleted once read.
#ifndef KELVO_FILEBASE_HATCH_FILE_H_
#define KELVO_FILEBASE_HATCH_FILE_H_

#include "filebase/file_toss.h"
#include "filebase/tic_journal.h"
#include "filebase/tic_settings.h"

namespace kelvo {

constexpr const char* kHatchFileName = "hatch.dat";

// Hatches every entry; one that cannot be finished (a list that cannot be
// read, a full disk) stops it, and the file stays for a later run, which
// passes over the entries before it (the toss journal names it).
void ProcessHatchFile(const TTicSettings& settings, TTicJournal& journal,
                      TTossCounters& counters);

}  // namespace kelvo

#endif  // KELVO_FILEBASE_HATCH_FILE_H_
