// TRawPacketNames hands out the names of raw packets in the outbound and
// keeps bundle names apart. A mailer sends the files of every address of a
// remote system in one session, from whichever outbound directory each
// address has, and takes two files of one name and size as one file: the
// second is "already there" and both are deleted. So a raw packet's name,
// and a bundle's, must be free in every outbound directory, not only in its
// own: the configured outbound, the zone and domain directories beside it
// and the point directories in each, and among the names the send jobs of a
// stopped run have noted.
#ifndef KELVO_ECHOMAIL_RAW_PACKET_NAMES_H_
#define KELVO_ECHOMAIL_RAW_PACKET_NAMES_H_

#include <map>
#include <set>
#include <string>

namespace kelvo {

class TRawPacketNames {
 public:
  // The base name (without ".pkt") of a new raw packet: base itself when no
  // outbound directory has a packet of that name, otherwise the next 8-digit
  // hexadecimal number after it that none has. The directories are read at
  // the first call; every name handed out counts as taken from then on.
  std::string Take(const std::string& base);
  // Whether a bundle of bundle's file name (in any case) lies in, or was
  // chosen in this run for, an outbound directory other than bundle's own.
  bool BundleTakenElsewhere(const std::string& bundle);
  // Notes the bundle (a path) as chosen for its directory.
  void NoteBundle(const std::string& bundle);

 private:
  void Load();
  void AddPacketsOf(const std::string& dir);

  bool loaded_ = false;
  std::set<std::string> taken_;  // lower case, without ".pkt"
  // Bundle file names, lower case, to the directories (lower case) that
  // hold one of that name.
  std::map<std::string, std::set<std::string>> bundles_;
};

}  // namespace kelvo

#endif  // KELVO_ECHOMAIL_RAW_PACKET_NAMES_H_
