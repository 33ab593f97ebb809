// The users on line at the moment: the BBS keeps one node status file per
// line, "chat" + N + ".dat" (N = 0 to 255) in the data directory, whose
// first byte is non-zero while the line is in use and whose length-prefixed
// string at byte 1 is the user's name.
#ifndef KELVO_ECHOMAIL_ONLINE_USERS_H_
#define KELVO_ECHOMAIL_ONLINE_USERS_H_

#include <string>
#include <vector>

namespace kelvo {

constexpr int kNodeStatusFiles = 256;
constexpr int kNodeStatusSize = 117;

std::string NodeStatusFileName(int line);
// The upper-cased names of the users on line; a status file that is
// missing or cannot be read is skipped.
std::vector<std::string> UsersOnline();

}  // namespace kelvo

#endif  // KELVO_ECHOMAIL_ONLINE_USERS_H_
