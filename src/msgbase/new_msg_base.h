// A new message base record as the two imports make it (from an echo list
// and from JAM bases found on disk): defaults read from the process's INI
// section (access strings, templates, limits, scan settings, the system
// address, option bits) and from the system configuration (colours,
// origin line).
#ifndef KELVO_MSGBASE_NEW_MSG_BASE_H_
#define KELVO_MSGBASE_NEW_MSG_BASE_H_

#include <cstdint>
#include <string>

#include "data/msg_base.h"

namespace kelvo {

struct TNewMsgBaseDefaults {
  std::string AcsList, AcsRead, AcsPost, AcsNews, AcsSysop;
  std::string HeaderFile, ReadTemplate, IndexTemplate;
  uint16_t MaxMsgs = 0, MaxMsgsAge = 0;
  uint8_t NewScan = 0, QwkScan = 0;
  uint8_t NetAddrIndex = 1;
  uint32_t Flags = 0;
};

// The keys acs_list, acs_read, acs_post, acs_news, acs_sysop, header,
// read_template, index_template, max_msgs, max_msgs_age, new_scan,
// qwk_scan, netaddress, use_autosig, use_realname, kill_kludge and
// private_base of section. The four switches are on only when exactly "1".
TNewMsgBaseDefaults ReadNewMsgBaseDefaults(const std::string& section);

// The record's own names: display name, short name, group name, echo tag,
// file name and directory; each is cut to its field.
struct TNewMsgBaseNames {
  std::string Name, ShortName, NewsGroupName, EchoTag, FileName, Path;
};

// A zeroed record with the names, the kind, the defaults and the next free
// Index.
TMsgBaseRec NewMsgBaseRecord(const TNewMsgBaseDefaults& defaults, const TNewMsgBaseNames& names,
                             uint8_t net_type);

// The file name a base of this name gets: its first 40 characters with
// every "/" and "\" made "_", so that the JAM files stay in the base's
// directory.
std::string MsgBaseFileNameOf(const std::string& name);

}  // namespace kelvo

#endif  // KELVO_MSGBASE_NEW_MSG_BASE_H_
