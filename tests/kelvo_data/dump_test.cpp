// "kelvo-data dump" on the files "kelvo-data init" writes: each reads back
// with the values init stored, and bad files are refused plainly.
#include <gtest/gtest.h>

#include <set>

#include "common/paths.h"
#include "sample_tree.h"

namespace kelvo::test {
namespace {

class DumpTest : public SampleTreeTest {
 protected:
  // Returns the exit status of the command: the tests expect 0 for a good file and 1 for one that
  // is refused. The quotes keep a path with blanks in one piece.
  int Dump(const std::string& file, std::string* output) {
    return RunShell(BinDir() + "kelvo-data dump '" + file + "'", output);
  }
};

// The lines are looked for one by one anywhere in the output. Their order is not checked, nor how
// often one occurs, so a value listed here may come from any record of the file.
struct Expected {
  const char* file;  // under the tree
  std::vector<std::string> lines;
};

TEST_F(DumpTest, EveryFileShowsWhatInitStored) {
  // Built inside the test because several of the expected paths contain root_, which only the
  // fixture knows.
  const Expected cases[] = {
      {"pelmar.dat",
       {"  Version = \"1.12 A3\"", "  DataPath = \"" + root_ + "data/\"",
        "  MsgsPath = \"" + root_ + "msgbase/\"", "  NetAddress[1] = 2:5020/999"}},
      {"data/mbases.dat",
       {"data/mbases.dat: 6 records of 640 bytes", "  Name = \"|15Netmail\"", "  NetType = 3",
        "  EchoTag = \"FIDOTEST\"", "  EchoTag = \"KELVO.SUPPORT\"", "  Index = 4",
        "  FileName = \"kelvo_support\"", "  FileName = \"dupes\"", "  Path = \"" + root_ + "msgbase/\"",
        "  Origin = \"Kelvo sample BBS\"", "  DisplayColors = 5 bytes: 07 0f 0b 0e 0a"}},
      {"data/fbases.dat",
       {"data/fbases.dat: 3 records of 495 bytes", "  EchoTag = \"NODELIST\"",
        "  Path = \"" + root_ + "files/utils/\"", "  Template = \"ansiflst\"",
        "  FtpName = \"Nodelists\""}},
      {"data/nodelist.dir",
       {"  FileName = \"nodelist.txt\"", "  DescLines = 2", "  Desc[1] = \"The zone 2 nodelist\"",
        "  Desc[2] = \"|08weekly\"", "  Dfx = ", "(FileNameCrc of FileName)"}},
      {"data/utils.dir", {"data/utils.dir: 2 records of 121 bytes", "  FileName = \"notes.txt\""}},
      {"data/nodelist.lnk", {"  Node[1] = 1", "  Node[2] = 2"}},
      {"msgbase/fidotest.lnk", {"  Node[1] = 1", "  Node[2] = 2"}},
      {"msgbase/kelvo_support.lnk", {"msgbase/kelvo_support.lnk: 1 record of 4 bytes"}},
      {"data/echonode.dat",
       {"data/echonode.dat: 2 records of 901 bytes", "  Address = 2:5020/1", "  Address = 2:5020/1234",
        "  PktPassword = \"UPPKT\"", "  FixPassword = \"DOWNFIX\"", "  TicPassword = \"DOWNTIC\"",
        "  ArcType = \"7Z\"", "  FileBox = \"" + root_ + "filebox/2.5020.1234/\"",
        "  RouteMasks = \"2:*!2:5020/1234 1:* 3:* 4:* 5:* 6:*\"", "  Reserved64 = 295 bytes, all zero"}},
      {"data/archive.dat",
       {"data/archive.dat: 5 records of 281 bytes", "  Ext = \"ZIP\"",
        "  PackCmd = \"zip -9 -j -q %1 %2\"", "  UnpackCmd = \"unzip -o -j -qq -C %1 %2 -d %3\"",
        "  Ext = \"LZH\"", "  UnpackCmd = \"lha -efiq2w=%3 %1 %2\"", "  Ext = \"RAR\"",
        "  PackCmd = \"\""}},
      {"data/users.dat",
       {"data/users.dat: 20 records of 1536 bytes", "  Name = \"Anna Lindqvist\"",
        "  UserFlags = 4", "  Posts = 520", "  AltName = \"The Sysop\""}},
  };
  for (const Expected& c : cases) {
    std::string output;
    // Stops at a file that cannot be dumped, as its output is not worth searching. A missing line
    // below only counts as a failure, so one run lists them all.
    ASSERT_EQ(Dump(root_ + c.file, &output), 0) << c.file << "\n" << output;
    for (const std::string& line : c.lines) {
      EXPECT_NE(output.find(line), std::string::npos) << c.file << ": no \"" << line << "\" in\n"
                                                      << output;
    }
  }
}

TEST_F(DumpTest, EveryListOrLinkFileInitWroteIsReadable) {
  int dumped = 0;
  // The empty string stands for the root itself, where pelmar.dat is.
  for (const char* sub : {"", "data/", "msgbase/"}) {
    for (const DirEntry& e : ListDirectory(root_ + sub)) {
      static const std::set<std::string> kinds = {"pelmar.dat", "mbases.dat", "fbases.dat",
                                                  "echonode.dat", "archive.dat", "users.dat"};
      std::string ext = JustExt(e.name);
      // Files with fixed names are picked by name, lists and links by their extension. Everything
      // else is passed over, as dump would refuse an unknown kind.
      if (!e.is_regular || (!kinds.count(e.name) && ext != "dir" && ext != "lnk")) continue;
      std::string output;
      EXPECT_EQ(Dump(root_ + sub + e.name, &output), 0) << e.name << "\n" << output;
      ++dumped;
    }
  }
  // Guards the loop itself: with no files found, no dump would fail and the test would pass
  // without testing anything.
  EXPECT_GE(dumped, 12);
}

TEST_F(DumpTest, UnknownTruncatedAndMissingFilesFail) {
  std::string output;
  EXPECT_EQ(Dump(root_ + "kelvo.ini", &output), 1);
  EXPECT_NE(output.find("unknown kind of file"), std::string::npos) << output;

  std::string bytes = ReadFileBytes(root_ + "data/mbases.dat");
  // Leaves one whole record and 100 bytes of the second.
  WriteFileBytes(root_ + "data/mbases.dat", bytes.substr(0, 640 + 100));
  EXPECT_EQ(Dump(root_ + "data/mbases.dat", &output), 1);
  EXPECT_NE(output.find("truncated: 100 bytes after the last whole record"), std::string::npos)
      << output;
  // The damage does not hide what is still readable: the whole record before the torn one is
  // counted as usual.
  EXPECT_NE(output.find("1 record of 640 bytes"), std::string::npos) << output;

  bytes = ReadFileBytes(root_ + "pelmar.dat");
  // Only the written copy is cut. The variable keeps the full record, which the version check
  // below needs.
  WriteFileBytes(root_ + "pelmar.dat", bytes.substr(0, 5000));
  EXPECT_EQ(Dump(root_ + "pelmar.dat", &output), 1);
  EXPECT_NE(output.find("not one record of 5282"), std::string::npos) << output;
  // The version is stored with its length in the first byte, so index 1 is its first character and
  // "1.12 A3" becomes "2.12 A3". The size is right again, so only the version can be refused.
  bytes[1] = '2';
  WriteFileBytes(root_ + "pelmar.dat", bytes);
  EXPECT_EQ(Dump(root_ + "pelmar.dat", &output), 1);
  EXPECT_NE(output.find("is of version \"2.12 A3\""), std::string::npos) << output;

  // A description pointer past the end of the ".des" file.
  WriteFileBytes(root_ + "data/nodelist.des", "\x05short");
  // The .dir is untouched, but dump reads the descriptions from the .des beside it. That file now
  // holds six bytes, a length of 5 and "short", and a pointer beyond them must be reported, not
  // followed.
  EXPECT_EQ(Dump(root_ + "data/nodelist.dir", &output), 1);
  EXPECT_NE(output.find("(past the end of the descriptions)"), std::string::npos) << output;

  // The name users.dat is a known kind, so this gets past the test for the kind and fails on
  // reading: its directory does not exist.
  EXPECT_EQ(Dump(root_ + "data/users.dat.missing/users.dat", &output), 1);
  EXPECT_NE(output.find("cannot read"), std::string::npos) << output;
  // No file at all is a wrong command line, which gives 2 and not the 1 of a bad file.
  EXPECT_EQ(RunShell(BinDir() + "kelvo-data dump", &output), 2);
}

}  // namespace
}  // namespace kelvo::test
