// Forwarding a file of a file echo: a copy of the file and a TIC for it go
// into the filebox of every active node linked to the base, except the one
// it came from. The TIC is the received one with this system's Path and
// Seenby lines added and the Pw, To and From lines set for each node.
#ifndef KELVO_FILEBASE_TIC_FORWARD_H_
#define KELVO_FILEBASE_TIC_FORWARD_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/string_list.h"
#include "data/file_base.h"
#include "common/net_address.h"
#include "platform/disk_names.h"

namespace kelvo {

// The names in the nodes' fileboxes, for choosing the name of each TIC
// written there: a box is read once per run (at the first TIC whose name is
// not there as it is spelt) and the names this run writes into it are
// added, instead of the box being read again for every TIC.
class TFileBoxNames {
 public:
  // Whether a plain file of that name, in any case, is in box (ending in
  // "/"): the name itself, else an entry that matches it regardless of case.
  bool Taken(const std::string& box, const std::string& name);
  // The run wrote name into box.
  void Added(const std::string& box, const std::string& name);

 private:
  struct TBox {
    bool Read = false;
    DirIndex Names;
    std::map<std::string, std::vector<std::string>> Added;  // folded: as written
  };
  std::map<std::string, TBox> Boxes;
};

// The system address the base speaks for: its NetAddrIndex, or the first
// system address when that names none.
TNetAddress BaseOwnAddress(const TFileBaseRec& base);

// Forwards the base's file_name (found in any case) to the linked nodes (lines is changed in
// place); tic_time is the time stamp each written TIC gets; boxes, when
// given, knows the fileboxes over the run. Returns the number of TIC files
// written.
uint32_t ForwardTic(const TNetAddress& sender, const std::string& file_name,
                    const TFileBaseRec& base, TPDKStringList& lines, int64_t tic_time,
                    TFileBoxNames* boxes = nullptr);

}  // namespace kelvo

#endif  // KELVO_FILEBASE_TIC_FORWARD_H_
