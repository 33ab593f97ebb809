/*
 * Reads the node status files in line order and collects a name from each line in use, so a user
 * on two lines appears twice.
 */
#include "echomail/online_users.h"

#include <algorithm>

#include "common/file_access.h"
#include "common/paths.h"
#include "common/strings.h"
#include "data/data_files.h"

namespace kelvo {

std::string NodeStatusFileName(int line) { return DataFileName("chat" + IntToStr(line) + ".dat"); }

std::vector<std::string> UsersOnline() {
  std::vector<std::string> names;
  for (int line = 0; line < kNodeStatusFiles; ++line) {
    std::string name = NodeStatusFileName(line);
    if (!FileExist(name)) continue;
    TSharedFile f(name);
    if (!ResetShared(f, 1, kShareReadOnly)) continue;
    uint8_t rec[kNodeStatusSize] = {};
    size_t got = 0;
    bool ok = BlockReadShared(f, rec, sizeof rec, &got);
    f.Close();
    if (!ok || got < 2 || rec[0] == 0) continue;
    // The length byte may claim more than was read: with 12 bytes read and a length of 30, only 10
    // characters are taken.
    size_t length = std::min<size_t>(rec[1], got - 2);
    names.push_back(UpperCase(std::string(reinterpret_cast<const char*>(rec + 2), length)));
  }
  return names;
}

}  // namespace kelvo
