// The names in the nodes' fileboxes, for choosing the name of each TIC
// written there: a box is read once per run (at the first TIC whose name is
// not there as it is spelt) and the names this run writes into it are
// added, instead of the box being read again for every TIC.
#ifndef KELVO_FILEBASE_FILEBOX_NAMES_H_
#define KELVO_FILEBASE_FILEBOX_NAMES_H_

#include <map>
#include <string>
#include <vector>

#include "platform/disk_names.h"

namespace kelvo {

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

}  // namespace kelvo

#endif  // KELVO_FILEBASE_FILEBOX_NAMES_H_
