/*
 * Checks the import that turns the area lines of a filebone.na list into file bases. The fixture
 * prepares an ini section, a root directory and a path for the list; a test writes the list, calls
 * the import directly and reads back the bases and the process log. Between them the tests cover
 * which lines are accepted, how one tag yields several names, what the settings change and how a
 * run ends when it cannot start.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/paths.h"
#include "common/strings.h"
#include "data/file_base.h"
#include "data/system_config.h"
#include "app/processes.h"
#include "support/bbs_tree.h"

namespace kelvo::test {
namespace {

// Gives each test its own tree with a minimal ini section. The list itself is not written here, so
// a test can also run without one. Tests that need other settings call SetIni again and repeat
// filename and root_dir.
class ImportFileboneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = tree.Root() + "fb/";
    MakeDirs(root);
    list = tree.Root() + "filebone.na";
    tree.SetIni("[Import_FILEBONE.NA]\r\nfilename=" + list + "\r\nroot_dir=" + root + "\r\n");
  }

  BbsTree tree;
  std::string root, list;
};

TEST_F(ImportFileboneTest, CreatesEachNewAreaWithItsDirectory) {
  const std::string long_tag = "LONG" + std::string(37, 'X');  // 41: cut to 40 for FileName
  const std::string long_desc = "A description that runs past forty characters and on to sixty-five";
  // Twelve area lines, of which three make a base. The keyword may be in any case, fields are
  // split by spaces or tabs, and the fourth must be "!". Tags that could lead out of the root or
  // make too long a path are passed over, and the last line repeats the first area in another
  // case.
  WriteFileBytes(list,
                 "; The file echoes of a network\r\n"
                 "Area NODELIST 0 ! Weekly nodelist\r\n"
                 "  area\tPC/UTILS\t0\t!\tUtilities  for the PC  \r\n"
                 "AREA NOBANG 0 x Not an area\r\n"
                 "AREA NOFOURTH 0\r\n"
                 "AREA ../ESCAPE 0 ! Outside the root\r\n"
                 "AREA UP/../../ESCAPE 0 ! Outside the root\r\n"
                 "AREA C:DRIVE 0 ! A drive\r\n"
                 "AREA /ROOTED 0 ! Absolute\r\n"
                 "AREA \\ROOTED 0 ! Absolute\r\n"
                 "AREA " + long_tag + " 0 ! " + long_desc + "\r\n"
                 "AREA " + std::string(80, 'P') + " 0 ! Path would not fit\r\n"
                 "AREA nodelist 0 ! The same area again\r\n");

  Import_FILEBONE_NA();

  std::vector<TFileBaseRec> bases = tree.Bases();
  ASSERT_EQ(bases.size(), 3u);
  const TFileBaseRec& n = bases[0];
  EXPECT_EQ(+n.Index, 0);
  EXPECT_EQ(n.Name.Str(), "Weekly nodelist");
  EXPECT_EQ(n.FtpName.Str(), "Weekly_nodelist");
  EXPECT_EQ(n.FileName.Str(), "nodelist");
  EXPECT_EQ(n.EchoTag.Str(), "NODELIST");
  EXPECT_EQ(n.Path.Str(), root + "nodelist/");
  EXPECT_EQ(n.Template.Str(), "ansiflst");
  EXPECT_EQ(n.AcsSysop.Str(), "s255");
  EXPECT_EQ(+n.NewScan, 1);
  EXPECT_EQ(+n.Flags, uint32_t{fbfShowUploader});
  EXPECT_EQ(+n.Created, 0u);
  EXPECT_EQ(+n.NetAddrIndex, 1);  // without netaddress: the first address

  const TFileBaseRec& pc = bases[1];
  EXPECT_EQ(+pc.Index, 1);
  // Trailing spaces are trimmed, but the double space inside the description stays.
  EXPECT_EQ(pc.Name.Str(), "Utilities  for the PC");
  // The slash becomes an underscore in FileName but still separates directories in Path, so
  // PC/UTILS gives pc_utils and pc/utils/.
  EXPECT_EQ(pc.FileName.Str(), "pc_utils");
  EXPECT_EQ(pc.EchoTag.Str(), "PC/UTILS");
  EXPECT_EQ(pc.Path.Str(), root + "pc/utils/");

  const TFileBaseRec& lg = bases[2];
  // Each field cuts at its own length: from the 41-character tag FileName keeps 40 and EchoTag 30,
  // and from the 66-character description Name keeps 40 and FtpName 60.
  EXPECT_EQ(lg.FileName.Str(), LowerCase(long_tag.substr(0, 40)));
  EXPECT_EQ(lg.Name.Str(), long_desc.substr(0, 40));
  EXPECT_EQ(lg.FtpName.Str(), ReplaceAll(long_desc.substr(0, 60), " ", "_"));
  EXPECT_EQ(lg.EchoTag.Str(), long_tag.substr(0, 30));

  for (const TFileBaseRec& b : bases) EXPECT_TRUE(DirExists(b.Path.Str())) << b.Path.Str();
  // The root is fb/ below the tree, so both ESCAPE tags would have landed here.
  EXPECT_FALSE(DirExists(tree.Root() + "ESCAPE"));
  EXPECT_EQ(tree.ResultLine(), "Results: Created 3 base(s)");

  // Every area is found again by the name its base got.
  Import_FILEBONE_NA();
  // The long area must be matched by its cut name, or every run would add it once more.
  EXPECT_EQ(tree.Bases().size(), 3u);
  EXPECT_EQ(tree.ResultLine(), "Results: Created 0 base(s)");
}

TEST_F(ImportFileboneTest, TakesItsSettings) {
  // The second address is the one named by netaddress, hence NetAddrIndex 2 when counting from 1.
  Config.NetAddress[0] = {2, 5020, 999, 0};
  Config.NetAddress[1] = {21, 1, 100, 0};
  tree.SetIni("[Import_FILEBONE.NA]\r\nfilename=" + list + "\r\nroot_dir=" + root + "\r\nnetaddress=21:1/100" +
              "\r\nlowercase_filename=0\r\nnew_scan=0\r\ndispfile=show\r\ntemplate=plain\r\n"
              "acs_list=s10\r\nacs_hatch=s200\r\nacs_sysop=s250\r\nfree_files=1\r\n"
              "show_uploader=0\r\n");
  WriteFileBytes(list, "AREA Mixed 0 ! Mixed case\r\n");
  Import_FILEBONE_NA();
  std::vector<TFileBaseRec> bases = tree.Bases();
  ASSERT_EQ(bases.size(), 1u);
  EXPECT_EQ(bases[0].FileName.Str(), "Mixed");
  // With lowercase_filename=0 the list's case is kept in FileName and Path, while the echo tag is
  // still put in upper case.
  EXPECT_EQ(bases[0].EchoTag.Str(), "MIXED");
  EXPECT_EQ(bases[0].Path.Str(), root + "Mixed/");
  EXPECT_EQ(+bases[0].NewScan, 0);
  EXPECT_EQ(bases[0].DispFile.Str(), "show");
  EXPECT_EQ(bases[0].Template.Str(), "plain");
  EXPECT_EQ(bases[0].AcsList.Str(), "s10");
  EXPECT_EQ(bases[0].AcsHatch.Str(), "s200");
  EXPECT_EQ(bases[0].AcsSysop.Str(), "s250");
  // Comparing the whole value also shows that show_uploader=0 cleared the flag that is set by
  // default.
  EXPECT_EQ(+bases[0].Flags, uint32_t{fbfFreeFiles});
  EXPECT_EQ(+bases[0].NetAddrIndex, 2);
}

TEST_F(ImportFileboneTest, EndsWithoutAListOrARoot) {
  // Tail holds the log lines expected after the opening "Process:" line. A missing list is only a
  // warning, but a missing or unusable root is fatal, and "/" counts as no root at all.
  struct Case {
    std::string Ini;
    bool WriteList;
    std::vector<std::string> Tail;
  } cases[] = {
      {"filename=" + list + "\r\nroot_dir=" + root + "\r\n", false,
       {"Results: Cannot find NA file", "Status: WARNING"}},
      {"filename=" + list + "\r\n", true, {"Results: No root directory", "Status: FATAL"}},
      {"filename=" + list + "\r\nroot_dir=/\r\n", true,
       {"Results: No root directory", "Status: FATAL"}},
      {"filename=" + list + "\r\nroot_dir=" + root + "missing\r\n", true,
       {"Results: Root directory does not exist", "Status: FATAL"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Ini);
    (void)DeleteFile(list);
    if (c.WriteList) WriteFileBytes(list, "AREA NODELIST 0 ! Nodelist\r\n");
    tree.SetIni("[Import_FILEBONE.NA]\r\n" + c.Ini);
    Import_FILEBONE_NA();
    std::vector<std::string> log = tree.ProcessLog();
    // Must stop the test on a mismatch, since the lines below index into the log.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "Process: Import FILEBONE.NA");
    EXPECT_EQ(std::vector<std::string>(log.begin() + 1, log.end()), c.Tail);
    EXPECT_TRUE(tree.Bases().empty());
  }
}

}  // namespace
}  // namespace kelvo::test
