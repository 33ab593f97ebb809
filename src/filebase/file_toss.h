// The file echo toss: the pairs of TIC file and data file in the inbound
// directories are checked, put into the file base of their area (created
// when needed), listed with a description and forwarded to the linked
// nodes. A pair that fails a check goes to the bad directory or is deleted.
// The process itself, FileToss, is declared with the others in
// filebase/file_processes.h.
#ifndef KELVO_FILEBASE_FILE_TOSS_H_
#define KELVO_FILEBASE_FILE_TOSS_H_

#include <cstdint>
#include <string>

#include "common/string_list.h"
#include "filebase/desc_lines.h"
#include "filebase/filebox_names.h"
#include "filebase/tic_file.h"
#include "filebase/tic_journal.h"
#include "filebase/tic_forward.h"

namespace kelvo {

struct TTossCounters {
  uint32_t Imported = 0;  // files added to a base
  uint32_t Tossed = 0;    // TIC files written for other nodes
  uint32_t Bad = 0;       // pairs that failed a check
  TFileBoxNames Boxes;    // the fileboxes forwarded into this run
};

// Tosses every TIC of dir (ending in "/"), oldest first; false when the
// toss stopped at a pair that could not be finished (the rest waits).
bool TossDirectory(const std::string& dir, TTicJournalKind kind, TTicInfo& info,
                   TTicJournal& journal, TTossCounters& counters);
// Finishes the pair that the journal names, begun by a run that was killed
// or stopped; false when it still cannot be finished.
bool ResumeTicToss(const TTicSettings& plain, TTicInfo& info, TTicJournal& journal,
                   TTossCounters& counters);

// Counts, logs and removes a failed pair: into the bad directory, or
// deleted. file_path is empty when the TIC named no plain file of the
// inbound; then only the TIC is handled. With keep_data a data file is never
// deleted (the TIC may be forged to name another node's file).
void BadTic(const std::string& reason, const std::string& file_path, const std::string& tic_path,
            const TTicInfo& info, TTossCounters& counters, bool keep_data = false);

// The description of a tossed file: its FILE_ID.DIZ, else the TIC's LDESC
// lines, else DESC, else no_desc.
void TicDescription(const std::string& file_path, const TPDKStringList& lines,
                    const TTicInfo& info, TDescLines& desc);

}  // namespace kelvo

#endif  // KELVO_FILEBASE_FILE_TOSS_H_
