/*
 * Resolves data file names against Config.DataPath; when that is empty, the bare name is looked
 * up.
 */
#include "data/data_files.h"

#include "common/paths.h"
#include "data/system_config.h"

namespace kelvo {

std::string DataDir() {
  std::string dir = Config.DataPath.Str();
  return dir.empty() ? dir : DirSlash(dir);
}

std::string DataFileName(std::string_view name) {
  return FindFileCaseless(DataDir() + std::string(name));
}

}  // namespace kelvo
