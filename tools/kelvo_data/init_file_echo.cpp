// The sample tree's file echo traffic: the FileToss settings, a file with
// its TIC from the uplink waiting in the inbound for the NODELIST echo (a
// ZIP whose FILE_ID.DIZ is ANSI art), and a hatch entry that sends a file of
// the base out again. The run tosses the pair into the base, lists it with
// the rendered description and forwards both files to the downlink's box.
#include <cstring>
#include <string>
#include <vector>

#include "common/jam_crc.h"
#include "common/dates.h"
#include "common/paths.h"
#include "common/strings.h"
#include "data/data_files.h"
#include "data/echo_node.h"
#include "data/file_base.h"
#include "data/record_file.h"
#include "init_data.h"
#include "init_steps.h"

namespace kelvo::data_tool {

namespace {

constexpr const char* kEchoTag = "NODELIST";
constexpr const char* kArchive = "NLUPDATE.ZIP";

const char kDiz[] =
    "\x1b[1;36m  Nodelist update \x1b[0;37mfor zone 2\r\n"
    "\x1b[33m  ~~~~~~~~~~~~~~~~~~~~~~~~~~~~\r\n"
    "\x1b[0m  Weekly changes, tossed by Kelvo\r\n";
const char kText[] = ";S Nodelist update of the sample tree\r\n";

void Put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

struct ZipMember {
  std::string Name;
  std::string Bytes;
};

// A ZIP archive of stored (uncompressed) members, as any unzip reads it.
std::string StoredZip(const std::vector<ZipMember>& members, uint32_t dos_time) {
  std::string zip, central;
  for (const ZipMember& m : members) {
    uint32_t crc = ~JamCrc(m.Bytes);
    uint32_t offset = static_cast<uint32_t>(zip.size());
    uint32_t size = static_cast<uint32_t>(m.Bytes.size());
    std::string common;
    Put16(common, 10);  // version needed
    Put16(common, 0);   // flags
    Put16(common, 0);   // stored
    Put16(common, dos_time & 0xFFFF);
    Put16(common, dos_time >> 16);
    Put32(common, crc);
    Put32(common, size);
    Put32(common, size);
    Put16(common, static_cast<uint32_t>(m.Name.size()));
    Put16(common, 0);  // extra field
    Put32(zip, 0x04034b50);
    zip += common + m.Name + m.Bytes;
    Put32(central, 0x02014b50);
    Put16(central, 20);  // made by
    central += common;
    Put16(central, 0);  // comment
    Put16(central, 0);  // disk
    Put16(central, 0);  // internal attributes
    Put32(central, 0);  // external attributes
    Put32(central, offset);
    central += m.Name;
  }
  uint32_t central_at = static_cast<uint32_t>(zip.size());
  zip += central;
  Put32(zip, 0x06054b50);
  Put16(zip, 0);
  Put16(zip, 0);
  Put16(zip, static_cast<uint32_t>(members.size()));
  Put16(zip, static_cast<uint32_t>(members.size()));
  Put32(zip, static_cast<uint32_t>(central.size()));
  Put32(zip, central_at);
  Put16(zip, 0);
  return zip;
}

std::string SettingsText(const InitContext& ctx) {
  return "\r\n"
         "; The file echo toss: pairs that fail a check go to bad_tic/; new areas\r\n"
         "; get bases under files/ named tic_ + the area.\r\n"
         "[FileToss]\r\n"
         "bad_dir=" + ctx.Root + "bad_tic/\r\n"
         "unsecure_dir=false\r\n"
         "check_size=true\r\n"
         "check_crc=true\r\n"
         "allow_unsecure=false\r\n"
         "allow_replace=true\r\n"
         "auto_create=true\r\n"
         "dir_prefix=" + ctx.Root + "files/tic_\r\n"
         "uploader=Kelvo\r\n"
         "no_desc=No description\r\n";
}

}  // namespace

bool InitFileEcho(InitContext& ctx) {
  UseTreeConfig(ctx);
  TEchoNodeRec uplink;
  TFileBaseRec base;
  if (!FindNodeByIndex(kUplinkIndex, uplink) || !FindFileBaseByTag(kEchoTag, base)) {
    Err("kelvo-data init: the file echo step needs the uplink and the NODELIST base\n");
    return false;
  }
  if (!MakePath(ctx.Root + "bad_tic/") || !AppendIni(ctx, SettingsText(ctx))) return false;

  std::string zip =
      StoredZip({{"FILE_ID.DIZ", kDiz}, {"NLUPDATE.TXT", kText}}, CurrentPackedTime());
  uint32_t crc = ~JamCrc(zip);
  std::string from = AddrToStr(uplink.Address);
  std::string own = AddrToStr(ctx.Config.NetAddress[base.NetAddrIndex > 0 ? base.NetAddrIndex - 1 : 0]);
  std::string tic =
      "Created by the uplink's tosser\r\n"
      "Area " + std::string(kEchoTag) + "\r\n"
      "Areadesc Nodelists and their updates\r\n"
      "File " + kArchive + "\r\n"
      "Replaces NLUPDATE.*\r\n"
      "Desc Nodelist update\r\n"
      "Ldesc The weekly nodelist changes\r\n"
      "Size " + IntToStr(static_cast<int64_t>(zip.size())) + "\r\n"
      "Crc " + UpperCase(IntToHex(crc, 8)) + "\r\n"
      "Origin " + from + "\r\n"
      "From " + from + "\r\n"
      "To " + own + "\r\n"
      "Path " + from + " 1767225600 Thu Jan 01 00:00:00 2026 UTC\r\n"
      "Seenby " + from + "\r\n"
      "Pw " + uplink.TicPassword.Str() + "\r\n";
  std::string inbound = ctx.Config.InboundPath.Str();
  // A file of the base goes out again through the hatch file.
  std::string hatch = IntToStr(base.Index) + ",nodelist.txt,\r\n";
  return WriteNewFile(inbound + kArchive, zip) && WriteNewFile(inbound + "nl000001.tic", tic) &&
         WriteNewFile(DataFileName("hatch.dat"), hatch);
}

}  // namespace kelvo::data_tool
