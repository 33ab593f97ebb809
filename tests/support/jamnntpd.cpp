/*
 * Writes the four configuration files jamnntpd is given, starts it on a free loopback port and
 * shows that it is up by connecting the caller's client. Up to three ports are tried, and a failed
 * start ends the attempts at once. On success the server runs on with the client connected; on
 * failure the server's own output becomes the error text.
 */
#include "support/jamnntpd.h"

#include "support/test_env.h"

namespace kelvo::test {

bool Jamnntpd::Start(const std::string& dir, const std::vector<std::string>& groups,
                     NntpClient* client, std::string* error, int seconds) {
  if (!HaveProgram("jamnntpd")) {
    *error = "jamnntpd is missing: ./kelvo.sh test installs it";
    return false;
  }
  std::string text;
  for (const auto& g : groups) text += g + "\n";
  // dir is joined to the file names as it stands, so it must end in a slash.
  WriteFileBytes(dir + "groups", text);
  WriteFileBytes(dir + "allow", "127.0.0.1 * *\n");
  WriteFileBytes(dir + "users", "kelvo secret * * \"Kelvo Sysop,Bob Receiver\"\n");
  WriteFileBytes(dir + "xlat",
                 "defaultread LATIN-1\nread LATIN-1 iso-8859-1\nread ASCII us-ascii\n"
                 "defaultpost iso-8859-1\npost iso-8859-1 LATIN-1\n"
                 "postalias us-ascii iso-8859-1\n");
  for (int attempt = 0; attempt < 3; ++attempt) {
    port_ = FreeLoopbackPort();
    if (port_ <= 0) break;
    if (!server_.Start("jamnntpd -p " + std::to_string(port_) + " -g '" + dir + "groups' -a '" +
                           dir + "allow' -u '" + dir + "users' -x '" + dir + "xlat' -l '" + dir +
                           "nntp.log' -noecholog -def_flowed off -def_showto off",
                       dir + "nntp.out", seconds)) {
      break;
    }
    if (client->Connect(port_, 5000)) return true;
    server_.Stop();  // the port was taken meanwhile: another one
  }
  *error = "jamnntpd did not answer: " + ReadFileBytes(dir + "nntp.out");
  return false;
}

}  // namespace kelvo::test
