// A TIC file as received: the control file that travels with each file of a
// file echo. ReadTic keeps every line (trimmed, empty ones left out) for
// forwarding, and the fields the toss checks.
#ifndef KELVO_FILEBASE_TIC_FILE_H_
#define KELVO_FILEBASE_TIC_FILE_H_

#include <cstdint>
#include <string>

#include "common/string_list.h"
#include "data/echo_node.h"
#include "common/net_address.h"
#include "filebase/tic_settings.h"

namespace kelvo {

// The state of the TIC being handled: its fields, its sender when that is a
// configured node, and the settings in force for it.
struct TTicInfo {
  std::string Area;      // upper-cased, at most 40
  std::string AreaDesc;  // at most 40
  std::string Crc;       // at most 8
  std::string Desc;      // at most 50
  std::string File;      // at most 255, spaces allowed
  TNetAddress From;
  std::string Pw;  // upper-cased, at most 20
  std::string Replaces;
  std::string Size;  // at most 20
  TNetAddress To;
  int64_t TicTime = 0;  // the TIC file's time stamp (seconds since 1970)
  bool KnownSender = false;
  TEchoNodeRec Sender{};
  TTicSettings Settings;
};

// Reads the TIC at path into lines and info (fields reset first); false
// when the file cannot be opened.
bool ReadTic(const std::string& path, TPDKStringList& lines, TTicInfo& info);

// The first word of a TIC line, upper-cased.
std::string TicKeyword(const std::string& line);

// Replaces the first line whose keyword is key (ignoring case) by key + " " +
// value, or appends that line when there is none.
void SetTicLine(TPDKStringList& lines, const std::string& key, const std::string& value);

}  // namespace kelvo

#endif  // KELVO_FILEBASE_TIC_FILE_H_
