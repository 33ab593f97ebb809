// The sample tree's message and file bases: a netmail base, a local base
// and three echomail areas linked to the nodes; a file echo for nodelists
// and a local utilities area, each with its directory and a listing.
#include <cstring>
#include <vector>

#include "common/dates.h"
#include "common/paths.h"
#include "common/strings.h"
#include "data/data_files.h"
#include "data/file_base.h"
#include "data/file_list.h"
#include "data/link_file.h"
#include "data/msg_base.h"
#include "init_data.h"

namespace kelvo::data_tool {

namespace {

// Links holds the Index values of nodes, not positions in a table; an empty EchoTag marks a base
// that is no echo.
struct SampleMsgBase {
  const char* Name;
  const char* FileName;
  const char* EchoTag;
  uint8_t NetType;
  std::vector<int32_t> Links;
};

const SampleMsgBase kMsgBases[] = {
    {"|15Netmail", "netmail", "", ntNetMail, {}},
    {"Local chat", "local", "", ntLocal, {}},
    {"FidoNet test echo", "fidotest", "FIDOTEST", ntEchoMail, {kUplinkIndex, kDownlinkIndex}},
    {"Linux talk", "linux", "LINUX", ntEchoMail, {kUplinkIndex, kDownlinkIndex}},
    {"|11Kelvo support", "kelvo_support", "KELVO.SUPPORT", ntEchoMail, {kUplinkIndex}},
};

struct SampleFile {
  const char* FileName;
  const char* Content;
  std::vector<std::string> Desc;
};

struct SampleFileBase {
  const char* Name;
  const char* FileName;
  const char* EchoTag;
  const char* Dir;  // under the tree's "files/"
  std::vector<int32_t> Links;
  std::vector<SampleFile> Files;
};

const SampleFileBase kFileBases[] = {
    {"|14Nodelists",
     "nodelist",
     "NODELIST",
     "nodelist/",
     {kUplinkIndex, kDownlinkIndex},
     {{"nodelist.txt", ";A sample nodelist\r\n", {"The zone 2 nodelist", "|08weekly"}}}},
    {"Utilities",
     "utils",
     "",
     "utils/",
     {},
     {{"readme.txt", "Utilities for the sysop.\r\n", {"Read me first"}},
      {"notes.txt", "", {}}}},
};

// Links the nodes to base (a message or a file base).
template <typename Base>
bool LinkNodes(const Base& base, const std::vector<int32_t>& nodes) {
  // Stops at the first link that cannot be written; links added before it stay.
  for (int32_t node : nodes) {
    if (!AddLink(base, node)) {
      Err("kelvo-data init: cannot write " + LinkFileName(base) + "\n");
      return false;
    }
  }
  return true;
}

// Gives a name without colour codes or spaces: "|11Kelvo support" becomes "Kelvo.support".
std::string NewsName(const std::string& name) { return ReplaceAll(StripPipe(name), " ", "."); }

bool AddMsgBase(const InitContext& ctx, const SampleMsgBase& s) {
  const TSystemConfigRec& c = ctx.Config;
  TMsgBaseRec b{};
  // The next free index is worked out from the bases already on file, so each base has to be
  // appended before the next one asks for its index.
  b.Index = static_cast<uint16_t>(NextMsgBaseIndex());
  b.Name = s.Name;
  // Echo areas are known by their tag, such as "LINUX"; the others fall back to the file name,
  // such as "local".
  b.ShortName = s.EchoTag[0] ? s.EchoTag : s.FileName;
  b.NewsGroupName = NewsName(s.Name);
  b.FileName = s.FileName;
  // A path that does not fit stops the step here, before any record is written, instead of being
  // stored cut short.
  if (!SetField(b.Path, c.MsgsPath.Str(), "the message base directory")) return false;
  b.NetType = s.NetType;
  b.AcsList = "";
  b.AcsRead = "";
  b.AcsPost = s.NetType == ntNetMail ? "s20" : "";
  b.AcsSysop = "s255";
  // The size is that of the record's field, so MsgColors must be at least as large as
  // DisplayColors.
  std::memcpy(b.DisplayColors, c.MsgColors, sizeof b.DisplayColors);
  // Address slots count from 1, so 1 is the first NetAddress of the configuration and 0 names
  // none.
  b.NetAddrIndex = s.NetType == ntLocal ? 0 : 1;
  b.Origin = c.Origin.Str();
  b.NewScan = 1;
  b.QwkScan = 1;
  // Only echomail areas get limits, here 1000 messages and an age of 90; netmail and local bases
  // get 0 for both.
  b.MaxMsgs = s.NetType == ntEchoMail ? 1000 : 0;
  b.MaxMsgsAge = s.NetType == ntEchoMail ? 90 : 0;
  b.Flags = mbfKillKludge | mbfUseAutoSig | (s.NetType == ntNetMail ? uint32_t{mbfPrivate} : 0u);
  b.EchoTag = s.EchoTag;
  // The record goes in before the links, so a failed append leaves no link file for a base that is
  // not listed.
  if (!AppendMsgBase(b)) {
    Err("kelvo-data init: cannot write " + MsgBasesFileName() + "\n");
    return false;
  }
  return LinkNodes(b, s.Links);
}

bool AddFileBase(const InitContext& ctx, const SampleFileBase& s) {
  TFileBaseRec b{};
  b.Index = static_cast<uint16_t>(NextFileBaseIndex());
  b.Name = s.Name;
  b.FtpName = ReplaceAll(StripPipe(s.Name), " ", "_");
  b.FileName = s.FileName;
  b.Template = "ansiflst";
  b.AcsSysop = "s255";
  std::string dir = ctx.Root + "files/" + s.Dir;
  // The length is checked first, so a path too long for the record creates no directory.
  if (!SetField(b.Path, dir, "a file base directory") || !MakePath(dir)) return false;
  b.NewScan = 1;
  b.Flags = fbfShowUploader;
  b.Created = CurrentPackedTime();
  // Only a base with an echo tag gets an address: 1 for "NODELIST", 0 for the utilities.
  b.NetAddrIndex = s.EchoTag[0] ? 1 : 0;
  b.EchoTag = s.EchoTag;
  if (!AppendFileBase(b)) {
    Err("kelvo-data init: cannot write " + FileBasesFileName() + "\n");
    return false;
  }
  for (const SampleFile& f : s.Files) {
    std::string content = f.Content;
    TFileListRec entry{};
    entry.FileName = f.FileName;
    // Taken from the bytes written below, so listing and disk agree: 26 for readme.txt, 0 for the
    // empty notes.txt.
    entry.Size = static_cast<int32_t>(content.size());
    entry.DateTime = CurrentPackedTime();
    entry.Uploader = "Sysop";
    // The file is written before it is listed, so a failed write adds no entry for it.
    if (!WriteNewFile(dir + f.FileName, content) || !AddFileToBase(b, entry, f.Desc)) {
      Err("kelvo-data init: cannot list " + dir + f.FileName + "\n");
      return false;
    }
  }
  return LinkNodes(b, s.Links);
}

}  // namespace

// Config has to point at this tree before the first base is added, because the index lookup and
// the append find their files through it.
bool InitMessageBases(InitContext& ctx) {
  UseTreeConfig(ctx);
  for (const SampleMsgBase& s : kMsgBases) {
    if (!AddMsgBase(ctx, s)) return false;
  }
  return true;
}

// Stops at the first base that fails; bases, directories and files made before it remain.
bool InitFileBases(InitContext& ctx) {
  UseTreeConfig(ctx);
  for (const SampleFileBase& s : kFileBases) {
    if (!AddFileBase(ctx, s)) return false;
  }
  return true;
}

}  // namespace kelvo::data_tool
