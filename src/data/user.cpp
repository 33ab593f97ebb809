#include "data/user.h"

#include "data/data_files.h"
#include "data/record_file.h"

namespace kelvo {

std::string UsersFileName() { return DataFileName(kUsersFile); }

bool ReadUsers(const std::string& name, std::vector<TUserRec>* users) {
  return ReadAllRecords(name, users);
}

}  // namespace kelvo
