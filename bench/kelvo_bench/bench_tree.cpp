/*
 * Lays out the directory trees that benchmark runs start from, for Kelvo and for crashmail, and
 * brings them back to that state between runs. WriteKelvoTree fills the global Config through
 * ResetConfig, stores it, and then appends the node, message base and link records;
 * WriteCrashmailTree puts the same shape into one text file of settings. The Reset functions clear
 * what a run left, LinkFiles brings in the input, and FileSizes and CountFiles measure what is on
 * the disk. Config is shared by the whole process, so writing another tree replaces the settings
 * of the one before.
 */
#include "bench_tree.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "common/paths.h"
#include "common/strings.h"
#include "data/data_files.h"
#include "data/echo_node.h"
#include "data/link_file.h"
#include "data/msg_base.h"
#include "data/record_file.h"
#include "data/system_config.h"
#include "inbound_gen.h"
#include "message_gen.h"
#include "platform/env.h"
#include "runner/globals.h"

namespace fs = std::filesystem;

namespace kelvo::bench {
namespace {

// The names end in a slash, as they are joined to root without a separator; root has to end in one
// too.
const char* const kDirs[] = {"data/", "logs/", "msgbase/", "semaphore/", "inbound/",
                             "unsecure/", "fidonet/", "temputil/"};

bool WriteText(const std::string& name, const std::string& text) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << text;
  // A failed open also leaves the stream false, so this one test covers opening and writing.
  return static_cast<bool>(out);
}

// The directory is removed and made again, so one that was missing exists afterwards as well.
void EmptyDir(const std::string& dir) {
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
}

TEchoNodeRec Node(int index, const TNetAddress& addr, const char* password) {
  TEchoNodeRec n{};
  n.Index = index;
  n.Active = 1;
  n.Address = addr;
  n.Domain = "fidonet";
  n.Flavour = nfNormal;
  n.PktPassword = password;
  n.LastBundleSeq = '0';
  return n;
}

std::string LowerTag(int area) { return LowerCase(TMessageGen::AreaTag(area)); }

// Node 1 is the uplink 2:5020/1, node i the downlink 2:5020/i.
TNetAddress NodeAddr(int index) {
  return TNetAddress{kUplinkAddr.Zone, kUplinkAddr.Net, static_cast<uint16_t>(index), 0};
}

int NodeCount(const TTreeShape& shape) {
  // Links {1, 7} give 7, and the callers then configure nodes 1 to 7 without a gap, also 5 and 6,
  // which nothing links to.
  int n = 4;
  for (int node : shape.Links) n = std::max(n, node);
  return n;
}

}  // namespace

TSystemConfigRec& ResetConfig(const std::string& root, const std::string& inbound) {
  TSystemConfigRec& c = Config;
  // A fresh record drops what an earlier tree left in the global. The reference returned is that
  // global, so what a caller changes goes straight into the file that WriteConfigFile writes.
  c = TSystemConfigRec{};
  c.Version = kConfigVersion;
  c.SystemPath = root;
  c.DataPath = root + "data/";
  c.LogsPath = root + "logs/";
  c.InboundPath = root + inbound;
  c.InboundUnsecure = root + "unsecure/";
  c.NetAddress[0] = kSystemAddr;
  c.NetDomain[0] = "fidonet";
  return c;
}

bool WriteConfigFile(const std::string& root) {
  // The record goes out as its raw bytes, so its layout in memory is the format of the file.
  return WriteText(root + kConfigFileName, std::string(reinterpret_cast<const char*>(&Config), sizeof Config));
}

std::string GeneralIni(const std::string& root, const std::string& process) {
  // The process is switched on by a key of its own name, such as ImportEchoMail=true. The blank
  // line at the end lets the caller add the next section's head directly.
  return "[General]\r\n"
         "pelmar_directory=" + root + kConfigFileName + "\r\n"
         "logfile=kelvo.log\r\nlogtype=1\r\nmaxlogsize=100000\r\nmaxlogfiles=2\r\n"
         "loglevel=1\r\nlogstamp=NNN DD HH:II:SS\r\n" + process + "=true\r\n\r\n";
}

std::string KelvoAreaPath(const std::string& root, int area) {
  return root + "msgbase/" + LowerTag(area);
}

bool WriteKelvoTree(const std::string& root, const TTreeShape& shape) {
  // Checked before anything is removed, so a root that is too long leaves the disk as it was.
  if (root.size() > 60) return false;
  std::error_code ec;
  fs::remove_all(root, ec);
  for (const char* d : kDirs) fs::create_directories(root + d, ec);

  // Config is set for this root and stored before any record is appended, as DataFileName and
  // AppendMsgBase take no root of their own.
  TSystemConfigRec& c = ResetConfig(root, "inbound/");
  c.MsgsPath = root + "msgbase/";
  c.SemaPath = root + "semaphore/";
  c.OutboundPath = root + "fidonet/";
  c.NetPrimary[0] = 1;
  c.Origin = "Kelvo benchmark system";
  const uint8_t colours[5] = {7, 15, 11, 14, 10};
  std::memcpy(c.MsgColors, colours, sizeof colours);
  if (!WriteConfigFile(root)) return false;

  std::string nodes = DataFileName(kEchoNodesFile);
  for (int i = 1; i <= NodeCount(shape); ++i) {
    // Only the uplink has a packet password. WriteCrashmailTree gives node 1 the same one, so that
    // the same inbound packets fit both trees.
    TEchoNodeRec n = Node(i, NodeAddr(i), i == 1 ? kUplinkPassword : "");
    if (!AppendRecord(nodes, &n, sizeof n)) return false;
  }

  TMsgBaseRec net{};
  net.Index = static_cast<uint16_t>(NextMsgBaseIndex());
  net.Name = "Netmail";
  net.ShortName = "netmail";
  net.FileName = "netmail";
  net.Path = root + "msgbase/";
  net.NetType = ntNetMail;
  net.NetAddrIndex = 1;
  net.Flags = mbfPrivate;
  if (!AppendMsgBase(net)) return false;
  for (int a = 0; a < shape.Areas; ++a) {
    TMsgBaseRec b{};
    b.Index = static_cast<uint16_t>(NextMsgBaseIndex());
    std::string tag = TMessageGen::AreaTag(a);
    b.Name = "Bench area " + tag;
    b.ShortName = Copy(tag, 1, 13);
    b.NewsGroupName = LowerTag(a);
    b.FileName = LowerTag(a);
    b.Path = root + "msgbase/";
    b.NetType = ntEchoMail;
    std::memcpy(b.DisplayColors, colours, sizeof colours);
    b.NetAddrIndex = 1;
    b.Origin = c.Origin.Str();
    b.NewScan = 1;
    b.QwkScan = 1;
    b.MaxMsgs = shape.MaxMsgs;
    b.MaxMsgsAge = shape.MaxMsgsAge;
    b.Flags = mbfKillKludge | mbfUseAutoSig;
    b.EchoTag = tag;
    if (!AppendMsgBase(b)) return false;
    // All links go in before the link file's time is set back by 86400 s, one day, since a later
    // write would make the file look new again. Without links that step is skipped.
    for (int node : shape.Links)
      if (!AddLink(b, node)) return false;
    // As on a running system, the links were made long before the run.
    if (!shape.Links.empty() &&
        CurrentEnv()->SetFileTime(LinkFileName(b), CurrentEnv()->UnixNow() - 86400) != kIoOk)
      return false;
  }

  // The 250000 is also in crashmail's DUPEFILE line and is the number of keys that MakeFullRing
  // writes; the three belong together.
  std::string ini = GeneralIni(root, shape.Process) +
                    "[ImportEchoMail]\r\ndupe_db_size=250000\r\n\r\n" + shape.ExtraIni;
  return WriteText(root + "kelvo.ini", ini);
}

// The configuration, kelvo.ini and the node, base and link records stay, so that a tree written
// once serves every round.
void ResetKelvoTree(const std::string& root) {
  for (const char* d : {"fidonet/", "temputil/", "logs/", "inbound/", "semaphore/", "inbundle/"})
    EmptyDir(root + d);
  std::error_code ec;
  // The bases go; their link files (beside them) stay, as the tree made them.
  for (const auto& e : fs::directory_iterator(root + "msgbase/", ec))
    if (e.path().extension() != ".lnk") fs::remove_all(e.path(), ec);
  // These two files go by name because data/ as a whole must not be emptied: its other contents
  // are part of the tree.
  fs::remove(root + "data/echodupes.dat", ec);
  fs::remove(root + "data/echotoss.dat", ec);
  // Outbound directories of other zones sit beside the home one.
  for (const auto& e : fs::directory_iterator(root, ec))
    if (e.is_directory() && e.path().filename().string().rfind("fidonet.", 0) == 0)
      fs::remove_all(e.path(), ec);
}

bool WriteCrashmailTree(const std::string& root, const TTreeShape& shape) {
  std::error_code ec;
  fs::remove_all(root, ec);
  for (const char* d : {"in/", "out/", "tmp/", "pkt/", "msg/", "logs/"}) fs::create_directories(root + d, ec);
  std::string p =
      "SYSOP \"Bench Sysop\"\n"
      "LOGFILE \"" + root + "logs/crashmail.log\"\nLOGLEVEL 1\n"
      "DUPEFILE \"" + root + "logs/dupes\" 250000\nDUPEMODE KILL\n"
      "INBOUND \"" + root + "in\"\nOUTBOUND \"" + root + "out\"\nTEMPDIR \"" + root + "tmp\"\n"
      "CREATEPKTDIR \"" + root + "pkt\"\nPACKETDIR \"" + root + "out\"\n"
      "STATSFILE \"" + root + "logs/stats\"\n"
      "IMPORTSEENBY\nJAM_MAXOPEN 64\n"
      "AKA " + AddrToStr(kSystemAddr) + "\nDOMAIN \"fidonet\"\n";
  for (int i = 1; i <= NodeCount(shape); ++i)
    p += "NODE " + AddrToStr(NodeAddr(i)) + " \"\" \"" + (i == 1 ? kUplinkPassword : "") + "\"\n";
  p += "NETMAIL \"NETMAIL\" " + AddrToStr(kSystemAddr) + " JAM \"" + root + "msg/netmail\"\n";
  p += "AREA \"BAD\" " + AddrToStr(kSystemAddr) + " JAM \"" + root + "msg/bad\"\n";
  for (int a = 0; a < shape.Areas; ++a) {
    p += "AREA \"" + TMessageGen::AreaTag(a) + "\" " + AddrToStr(kSystemAddr) + " JAM \"" + root +
         "msg/" + LowerTag(a) + "\"\nEXPORT";
    // With links {1, 2, 3} only the first address gets the % mark. The area's whole EXPORT list
    // stays on one line, which is closed after the loop.
    for (int node : shape.Links) p += std::string(" ") + (node == 1 ? "%" : "") + AddrToStr(NodeAddr(node));
    p += "\n";
  }
  return WriteText(root + "crashmail.prefs", p);
}

// crashmail.prefs lies in root itself, outside these directories, and so stays. The dupe file goes
// with logs/, so each run starts without known messages.
void ResetCrashmailTree(const std::string& root) {
  for (const char* d : {"in/", "out/", "tmp/", "pkt/", "msg/", "logs/"}) EmptyDir(root + d);
}

// Takes the files directly in from and skips its subdirectories. A hard link shares its bytes with
// the source, so a run may delete or rename what it finds in to, but writing into such a file
// would change the master as well.
bool LinkFiles(const std::string& from, const std::string& to) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(from, ec)) {
    if (!e.is_regular_file()) continue;
    fs::path target = fs::path(to) / e.path().filename();
    fs::create_hard_link(e.path(), target, ec);
    if (ec) {
      ec.clear();
      fs::copy_file(e.path(), target, fs::copy_options::overwrite_existing, ec);
      if (ec) return false;
    }
  }
  // When from cannot be opened, the loop is not entered and ec still holds that error. An empty
  // directory counts as success.
  return !ec;
}

// Both results are set to zero first, so a directory that cannot be opened gives 0 files and 0
// bytes.
void CountFiles(const std::string& dir, int* files, int64_t* bytes) {
  *files = 0;
  *bytes = 0;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(dir, ec)) {
    if (!e.is_regular_file()) continue;
    ++*files;
    *bytes += static_cast<int64_t>(e.file_size());
  }
}

// An entry of dirs may be a directory, a single file or a missing name, which adds nothing. An
// empty result makes the floor's Prepare fail.
std::vector<int64_t> FileSizes(const std::vector<std::string>& dirs) {
  std::vector<int64_t> sizes;
  std::error_code ec;
  for (const std::string& d : dirs) {
    if (!fs::exists(d, ec)) continue;
    if (fs::is_regular_file(d, ec)) {
      sizes.push_back(static_cast<int64_t>(fs::file_size(d, ec)));
      continue;
    }
    for (const auto& e : fs::recursive_directory_iterator(d, ec))
      if (e.is_regular_file()) sizes.push_back(static_cast<int64_t>(e.file_size()));
  }
  return sizes;
}

}  // namespace kelvo::bench
