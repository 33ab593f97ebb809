/*
 * Reads the user accounts through the shared record list code, with a stricter variant that tests
 * the file's size first.
 */
#include "data/user.h"

#include "common/paths.h"
#include "data/data_files.h"
#include "data/record_file.h"

namespace kelvo {

std::string UsersFileName() { return DataFileName(kUsersFile); }

bool ReadUsers(const std::string& name, std::vector<TUserRec>* users) {
  return ReadAllRecords(name, users);
}

bool ReadWholeUsers(const std::string& name, std::vector<TUserRec>* users) {
  users->clear();
  const int64_t size = FileSizeOf(name);
  if (size == 0 || size % static_cast<int64_t>(sizeof(TUserRec)) != 0) return false;
  // The list is tested again because the file may be emptied after its size was taken.
  return ReadUsers(name, users) && !users->empty();
}

}  // namespace kelvo
