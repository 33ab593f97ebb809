// Where the BBS's shared data files live: every list file ("mbases.dat",
// "fbases.dat", "echonode.dat", "archive.dat", "users.dat") and the listing
// and link files of the file bases sit in the data directory of the system
// configuration.
#ifndef KELVO_DATA_DATA_FILES_H_
#define KELVO_DATA_DATA_FILES_H_

#include <string>
#include <string_view>

namespace kelvo {

constexpr const char* kMsgBasesFile = "mbases.dat";
constexpr const char* kFileBasesFile = "fbases.dat";
constexpr const char* kEchoNodesFile = "echonode.dat";
constexpr const char* kArchiversFile = "archive.dat";
constexpr const char* kUsersFile = "users.dat";

// The data directory of Config, with its separator (empty when none is set).
std::string DataDir();
// name in the data directory, as the disk spells it (FindFileCaseless): a
// tree copied from DOS may hold "MBASES.DAT" or "FIDOTEST.DIR".
std::string DataFileName(std::string_view name);

}  // namespace kelvo

#endif  // KELVO_DATA_DATA_FILES_H_
