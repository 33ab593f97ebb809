// kelvo-data init DIR: a sample BBS tree. Each subsystem adds its own step
// (a function in its own file), called here in order.
#include "commands.h"

namespace kelvo::data_tool {

int CmdInit(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    Err("usage: kelvo-data init DIR\n");
    return 2;
  }
  Err("kelvo-data init: not built yet\n");
  return 1;
}

}  // namespace kelvo::data_tool
