// Malformed input, one kind per row: the kelvo program runs on it in a
// small BBS tree, writes the line a sysop needs to see, loses nothing and
// leaves on disk what the row says (the bad file kept for a look, moved
// aside, or nothing at all outside the tree).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/run_lock.h"
#include "common/paths.h"
#include "data/archive.h"
#include "data/data_files.h"
#include "data/echo_node.h"
#include "data/file_base.h"
#include "data/link_file.h"
#include "data/msg_base.h"
#include "data/record_file.h"
#include "common/net_address.h"
#include "echomail/pkt_fixture.h"
#include "echomail/toss_journal.h"
#include "robust/run_tree.h"
#include "support/tic_tree.h"

namespace kelvo::test {
namespace {

constexpr const char* kOwnAddr = "2:500/10";
constexpr const char* kUplinkAddr = "2:500/1";

// A tree with an inbound, a bad directory, one echomail area TEST and one
// file echo FILES, both linked to the uplink 2:500/1 (packet and TIC
// password SECRET), and an unzip archiver.
class BadInputTree {
 public:
  BadInputTree() {
    for (const char* d : {"inbound", "unsecure", "bad", "msgs", "sema", "outbound"}) {
      MakeDirs(tree.Root() + d);
    }
    Config.InboundPath = Inbound();
    Config.InboundUnsecure = tree.Root() + "unsecure/";
    Config.MsgsPath = tree.Root() + "msgs/";
    Config.SemaPath = tree.Root() + "sema/";
    Config.OutboundPath = tree.Root() + "outbound/";
    StrToAddr(kOwnAddr, Config.NetAddress[0]);
    Config.NetDomain[0] = "fidonet";

    TEchoNodeRec node{};
    node.Index = 1;
    node.Active = 1;
    StrToAddr(kUplinkAddr, node.Address);
    node.PktPassword = "SECRET";
    node.TicPassword = "SECRET";
    EXPECT_TRUE(AppendRecord(EchoNodesFileName(), &node, sizeof node));

    std::memset(&area, 0, sizeof area);
    area.Index = 1;
    area.Name = "Test area";
    area.FileName = "test";
    area.Path = Config.MsgsPath;
    area.EchoTag = "TEST";
    area.NetType = ntEchoMail;
    area.NetAddrIndex = 1;
    EXPECT_TRUE(AppendMsgBase(area));
    EXPECT_TRUE(AddLink(area, 1));

    files = tree.AddBase("files", "File echo", "FILES");
    EXPECT_TRUE(AddLink(files, 1));

    TArchiveRec zip;
    std::memset(&zip, 0, sizeof zip);
    zip.Active = 1;
    zip.Ext = "ZIP";
    zip.UnpackCmd = "unzip -o -j -qq -C %1 %2 -d %3";
    EXPECT_TRUE(AppendRecord(ArchiversFileName(), &zip, sizeof zip));
  }

  std::string Inbound() const { return tree.Root() + "inbound/"; }
  std::string Bad() const { return tree.Root() + "bad/"; }
  // Every file in the tree, below the root, but the logs and the scratch
  // directory, whose files come and go with every run.
  std::map<std::string, std::string> Files() {
    return Snapshot(tree.Root(), {"logs/", "temputil/", "kelvo.ini", "pelmar.dat"});
  }
  // A TIC for the file name in the inbound, from the uplink to us, area
  // FILES; extra lines go at the end.
  void Tic(const std::string& tic, const std::string& file, const std::string& extra = "",
           const std::string& area_tag = "FILES") {
    WriteFileBytes(Inbound() + tic, "Area " + area_tag + "\r\nFile " + file + "\r\nFrom " +
                                        kUplinkAddr + "\r\nTo " + kOwnAddr + "\r\nPw SECRET\r\n" +
                                        extra);
  }
  // A packet from the uplink to us.
  static TPktHeader Header() {
    TPktHeader h = FixtureHeader();  // 2:500/1 to 2:500/10, password SECRET
    return h;
  }
  static FixtureMsg Echo(const std::string& subject, const std::string& text = "Hello.\r") {
    FixtureMsg m;
    m.subject = subject;
    m.text = "AREA:TEST\r" + text;
    return m;
  }

  BbsTree tree;
  RunTree run{tree.Root()};
  TMsgBaseRec area;
  TFileBaseRec files;
};

struct BadInput {
  const char* name;
  // A process this needs that main does not have yet: the row is skipped
  // with its name until it lands.
  const char* needs;
  // kelvo.ini after its General section's log settings.
  std::string ini;
  std::function<void(BadInputTree&)> put;
  // Texts the log must hold (each the whole text after a line's stamp).
  std::vector<std::string> log;
  std::function<void(BadInputTree&)> stays;
  int status = 0;
  // Instead of the log, which a failed start never opens: what the screen
  // shows (the run is then made with the screen on).
  std::string screen = {};
};

// Some line's text is text; a result line may go on with its time.
bool LogHolds(const std::string& log, const std::string& text) {
  for (const char* end : {"\r\n", " in "}) {
    if (log.find("  " + text + end) != std::string::npos) return true;
  }
  return false;
}

// The bytes of a literal, zero bytes included.
template <size_t N>
std::string Bytes(const char (&s)[N]) {
  return std::string(s, N - 1);
}

const std::string kFileToss =
    "FileToss=true\r\n[FileToss]\r\nbad_dir=bad/\r\nauto_create=false\r\n";
const std::string kImport = "ImportEchoMail=true\r\n[ImportEchoMail]\r\nauto_create=true\r\n";

const BadInput kRows[] = {
    // --- TIC files
    {"TicWithoutItsFile",
     nullptr,
     kFileToss,
     [](BadInputTree& t) { t.Tic("gone.tic", "GONE.ZIP"); },
     {"    Bad filename; Moved to bad/"},
     [](BadInputTree& t) {
       EXPECT_TRUE(FileExist(t.Bad() + "GONE.ZIP.tic"));
       EXPECT_FALSE(FileExist(t.Inbound() + "gone.tic"));
       EXPECT_TRUE(t.tree.Listing(t.files).empty());
     }},
    {"TicNamingAFileOutsideTheInbound",
     nullptr,
     kFileToss,
     [](BadInputTree& t) {
       WriteFileBytes(t.tree.Root() + "victim.txt", "keep me");
       t.Tic("path.tic", "../victim.txt");
     },
     {"    Bad filename; Moved to bad/"},
     [](BadInputTree& t) {
       EXPECT_EQ(ReadFileBytes(t.tree.Root() + "victim.txt"), "keep me");
       EXPECT_TRUE(FileExist(t.Bad() + "path.tic"));
       EXPECT_TRUE(t.tree.Listing(t.files).empty());
     }},
    {"TicForAnAreaThatIsAPath",
     nullptr,
     "FileToss=true\r\n[FileToss]\r\nbad_dir=bad/\r\nauto_create=true\r\ndir_prefix=files/tic_\r\n",
     [](BadInputTree& t) {
       WriteFileBytes(t.Inbound() + "A.ZIP", "data");
       t.Tic("area.tic", "A.ZIP", "", "../../ETC");
     },
     {"    Bad area; Moved to bad/"},
     [](BadInputTree& t) {
       EXPECT_EQ(t.tree.Bases().size(), 1u) << "no base made";
       EXPECT_TRUE(FileExist(t.Bad() + "A.ZIP"));
       EXPECT_TRUE(FileExist(t.Bad() + "A.ZIP.tic"));
     }},
    {"TicWithHugeLinesAndBinaryBytes",
     nullptr,
     kFileToss,
     [](BadInputTree& t) {
       WriteFileBytes(t.Inbound() + "BIG.ZIP", "data");
       t.Tic("big.tic", "BIG.ZIP",
             "Ldesc " + std::string(100000, 'd') + "\r\n" + std::string(1 << 20, 'x') + "\r\n" +
                 Bytes("Junk \0\xff\x1a bytes\r\n") + "Ldesc Second line\r\n");
     },
     {"    File BIG.ZIP Area FILES From 2:500/1", "    Added to File echo"},
     [](BadInputTree& t) {
       std::vector<TFileListRec> listed = t.tree.Listing(t.files);
       ASSERT_EQ(listed.size(), 1u);
       EXPECT_EQ(t.tree.Desc(t.files, listed[0]),
                 (std::vector<std::string>{std::string(55, 'd'), "Second line"}));
       EXPECT_FALSE(FileExist(t.Inbound() + "big.tic"));
     }},

    // --- the INI file and the system configuration
    {"IniWithBinaryBytes",
     nullptr,
     Bytes("\0\xff\xfe\x01 junk=\0\r\n") + "PackFileBases=true\r\n" +
         Bytes("[Junk\0]\r\n\xff=\xff\r\n"),
     nullptr,
     {"EXEC PackFileBases", "Process: Pack File Bases"},
     nullptr},
    {"IniWithAHugeLine",
     nullptr,
     // The line after it is read as a line of its own.
     std::string(1 << 21, 'x') + "\r\nPackFileBases=true\r\n",
     nullptr,
     {"EXEC PackFileBases", "Process: Pack File Bases"},
     nullptr},
    {"ConfigurationOfAnotherVersion",
     nullptr,
     "PackFileBases=true\r\n",
     [](BadInputTree& t) {
       std::string bytes = ReadFileBytes(t.tree.Root() + kConfigFileName);
       bytes[1] = '2';  // "2.12 A3"
       WriteFileBytes(t.tree.Root() + kConfigFileName, bytes);
     },
     {},
     nullptr,
     1,
     "Version mismatch"},
    {"ConfigurationShorterThanItsRecord",
     nullptr,
     "PackFileBases=true\r\n",
     [](BadInputTree& t) {
       std::string bytes = ReadFileBytes(t.tree.Root() + kConfigFileName);
       WriteFileBytes(t.tree.Root() + kConfigFileName, bytes.substr(0, 5000));
     },
     {},
     nullptr,
     100,
     ""},
    {"ConfigurationLongerThanItsRecord",
     nullptr,
     "PackFileBases=true\r\n",
     [](BadInputTree& t) {
       std::string bytes = ReadFileBytes(t.tree.Root() + kConfigFileName);
       WriteFileBytes(t.tree.Root() + kConfigFileName, bytes + std::string(1000, '\xff'));
     },
     {"Process: Pack File Bases"},
     nullptr},
    {"BaseListWithATornLastRecord",
     nullptr,
     "PackFileBases=true\r\n",
     [](BadInputTree& t) {
       t.tree.List(t.files, "A.ZIP", 4, {"deleted"}, flfDeleted);
       std::string bytes = ReadFileBytes(FileBasesFileName());
       WriteFileBytes(FileBasesFileName(), bytes + std::string(200, 'x'));
     },
     {"    Removing entry A.ZIP"},
     [](BadInputTree& t) {
       EXPECT_EQ(ReadFileBytes(FileBasesFileName()).size(), sizeof(TFileBaseRec) + 200);
       EXPECT_TRUE(t.tree.Listing(t.files).empty());
     }},

    // --- packets and bundles
    {"PacketShorterThanItsHeader",
     nullptr,
     kImport,
     [](BadInputTree& t) {
       WriteFileBytes(t.Inbound() + "short.pkt", PacketBytes({}, t.Header()).substr(0, 40));
     },
     {"   short.pkt is not valid PKT"},
     [](BadInputTree& t) { EXPECT_TRUE(FileExist(t.Inbound() + "short.pkt")); }},
    {"PacketOfAnotherVersion",
     nullptr,
     kImport,
     [](BadInputTree& t) {
       TPktHeader h = t.Header();
       h.PktVer = 3;
       WriteFileBytes(t.Inbound() + "ver3.pkt", PacketBytes({t.Echo("One")}, h));
     },
     {"   ver3.pkt is not valid PKT"},
     [](BadInputTree& t) { EXPECT_TRUE(FileExist(t.Inbound() + "ver3.pkt")); }},
    {"PacketCutInsideAMessage",
     nullptr,
     kImport,
     [](BadInputTree& t) {
       std::string bytes =
           PacketBytes({t.Echo("One"), t.Echo("Two", "Text cut off here and\r")}, t.Header());
       WriteFileBytes(t.Inbound() + "cut.pkt", bytes.substr(0, bytes.size() - 10));
     },
     {"    Import #1 to TEST", "    Import #2 to TEST"},
     [](BadInputTree& t) { EXPECT_FALSE(FileExist(t.Inbound() + "cut.pkt")); }},
    {"PacketOfNoMessages",
     nullptr,
     kImport,
     [](BadInputTree& t) {
       WriteFileBytes(t.Inbound() + "empty.pkt", PacketBytes({}, t.Header()));
     },
     {"Results: 0 echo, 0 net, 0 dupes, 0 tossed"},
     [](BadInputTree& t) { EXPECT_FALSE(FileExist(t.Inbound() + "empty.pkt")); }},
    {"BundleThatIsNoArchive",
     nullptr,
     kImport,
     [](BadInputTree& t) { WriteFileBytes(t.Inbound() + "0000fff7.mo0", std::string(300, 'z')); },
     {"  Cannot find arctype for 0000fff7.mo0; skipping"},
     [](BadInputTree& t) { EXPECT_TRUE(FileExist(t.Inbound() + "0000fff7.mo0")); }},
    {"BundleThatIsABrokenZip",
     nullptr,
     kImport,
     [](BadInputTree& t) {
       WriteFileBytes(t.Inbound() + "0000fff7.tu1", "PK\x03\x04" + std::string(300, 'z'));
     },
     {"  Unable to extract bundle; skipping"},
     [](BadInputTree& t) { EXPECT_TRUE(FileExist(t.Inbound() + "0000fff7.tu1")); }},
    {"PacketForAnAreaThatIsAPath",
     nullptr,
     kImport,
     [](BadInputTree& t) {
       FixtureMsg m = t.Echo("Escape");
       m.text = "AREA:../../ETC\rHello.\r";
       WriteFileBytes(t.Inbound() + "path.pkt", PacketBytes({m}, t.Header()));
     },
     {},
     [](BadInputTree& t) {
       // Whatever became of the message, nothing was made outside the
       // message base directory (the run's lock file aside).
       for (const auto& [name, bytes] : t.Files()) {
         EXPECT_TRUE(name.rfind("msgs/", 0) == 0 || name.rfind("data/", 0) == 0 ||
                     name.rfind("sema/", 0) == 0 || name.rfind("outbound/", 0) == 0 ||
                     name == kRunLockFile)
             << name;
       }
     }},
    {"TossJournalWithCountsPastItsArrays",
     nullptr,
     kImport,
     [](BadInputTree& t) {
       // A record of the packet in the inbound whose store and base counts
       // (300 and 900) are beyond its arrays of 256 and 64.
       const std::string pkt = t.Inbound() + "a.pkt";
       WriteFileBytes(pkt, PacketBytes({t.Echo("One"), t.Echo("Two")}, t.Header()));
       FileInfo info;
       ASSERT_EQ(CurrentEnv()->GetFileInfo(pkt, &info), kIoOk);
       TTossJournalRec rec{};
       std::memcpy(rec.Signature, "KTJ4", 4);
       rec.Packet = pkt;
       rec.PacketSize = info.size;
       rec.PacketTime = info.mtime;
       rec.PendingCount = 300;
       rec.PendingBaseCount = 900;
       for (TPendingStore& p : rec.Pending) p = {1, 1, 0, 800, pkEchoMail, {}};
       WriteFileBytes(t.tree.DataDir() + "echotoss.dat",
                      std::string(reinterpret_cast<const char*>(&rec), sizeof rec));
     },
     {"    Import #1 to TEST", "    Import #2 to TEST"},
     [](BadInputTree& t) {
       EXPECT_NE(t.run.KelvoLog().find("echotoss.dat is damaged"), std::string::npos);
       EXPECT_TRUE(FileExist(t.tree.DataDir() + "echotoss.bad"));
       EXPECT_FALSE(FileExist(t.Inbound() + "a.pkt"));
     }},
    {"PacketWithAHugeLine",
     nullptr,
     kImport,
     [](BadInputTree& t) {
       WriteFileBytes(t.Inbound() + "huge.pkt",
                      PacketBytes({t.Echo("Huge", std::string(200000, 'h') + "\r")}, t.Header()));
     },
     {"    Import #1 to TEST"},
     [](BadInputTree& t) { EXPECT_FALSE(FileExist(t.Inbound() + "huge.pkt")); }},
};

void PrintTo(const BadInput& row, std::ostream* os) { *os << row.name; }

class BadInputTest : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputTest, LogsItAndKeepsWhatItShould) {
  const BadInput& row = GetParam();
  if (row.needs != nullptr) GTEST_SKIP() << row.needs << " is not built yet";
  BadInputTree t;
  t.tree.SetIni(std::string("[General]\r\nlogfile=kelvo.log\r\nloglevel=3\r\n") + row.ini);
  t.run.WriteConfig();
  if (row.put) row.put(t);
  KelvoRun r = t.run.Run("", row.screen.empty() ? "kelvo.ini -NOSCREEN" : "kelvo.ini");
  EXPECT_EQ(r.status, row.status) << r.out;
  const std::string log = t.run.KelvoLog();
  for (const std::string& text : row.log) EXPECT_TRUE(LogHolds(log, text)) << text << "\n" << log;
  if (!row.screen.empty()) {
    EXPECT_NE(r.out.find(row.screen), std::string::npos) << r.out;
  }
  if (row.stays) row.stays(t);
}

INSTANTIATE_TEST_SUITE_P(Rows, BadInputTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<BadInput>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kelvo::test
