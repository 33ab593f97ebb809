/*
 * Sends a received file and its TIC lines on to the linked nodes of a small test tree, then checks
 * what reached each filebox. A test puts the data file into the base's directory, builds the TIC
 * lines, and calls ForwardTic with the sender's address. It then reads box_a and box_b, the
 * fileboxes of two receiving nodes. The sender is never sent its own file back. The line list is
 * shared with ForwardTic, which works on it, so some checks look at the list after the call.
 */
#include "filebase/tic_forward.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/paths.h"
#include "common/strings.h"
#include "data/link_file.h"
#include "platform/fault_env.h"
#include "support/test_env.h"
#include "support/tic_tree.h"

namespace kelvo {
namespace {

using test::ReadFileBytes;
using test::TicTree;
using test::WriteFileBytes;

// Only text that ends in CR LF counts as a line: "a\r\nb" gives just "a". A TIC without its last
// line end therefore shows up as one line too few.
std::vector<std::string> Lines(const std::string& name) {
  std::string text = ReadFileBytes(name);
  std::vector<std::string> lines;
  size_t start = 0, end;
  while ((end = text.find("\r\n", start)) != std::string::npos) {
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

TNetAddress Uplink() {
  TNetAddress a;
  StrToAddr(test::kUplink, a);
  return a;
}

TEST(TicForwardTest, SetsTheNodesLinesWhereTheReceivedOnesStood) {
  TicTree tree;
  WriteFileBytes(tree.base.Path.Str() + "README", "read me");
  TPDKStringList lines;
  for (const char* l : {"Area TESTECHO", "PW OLD", "File README", "to 1:1/1", "FROM 1:1/2",
                        "Path 2:5020/10 1 Thu Jan 01 00:00:01 1970 UTC", "Seenby 2:5020/1",
                        "Seenby 2:5020/10"}) {
    lines.Add(l);
  }
  // The result counts the nodes that got the file, here those of box_a and box_b. The last number
  // is a time that the written TIC must carry as its file time.
  EXPECT_EQ(ForwardTic(Uplink(), "README", tree.base, lines, 1234567), 2u);
  std::vector<std::string> a = Lines(tree.box_a + "README.tic");
  // Eight received lines, one new Path and two new Seenby lines make 11. The Seenby for 2:5020/1
  // was already there and is not added twice.
  ASSERT_EQ(a.size(), 11u);
  EXPECT_EQ(a[1], "Pw PWA");
  EXPECT_EQ(a[3], "To 2:5020/20");
  EXPECT_EQ(a[4], "From 2:5020/1");
  EXPECT_EQ(a[5], "Path 2:5020/10 1 Thu Jan 01 00:00:01 1970 UTC");
  EXPECT_EQ(a[6], "Seenby 2:5020/1");
  EXPECT_EQ(a[7], "Seenby 2:5020/10");
  // Only the start of the new Path line is compared; what follows the address is left open.
  EXPECT_EQ(a[8].rfind("Path 2:5020/1 ", 0), 0u);
  EXPECT_EQ(a[9], "Seenby 2:5020/20");
  EXPECT_EQ(a[10], "Seenby 2:5020/30");
  std::vector<std::string> b = Lines(tree.box_b + "README.tic");
  ASSERT_EQ(b.size(), 11u);
  EXPECT_EQ(b[1], "Pw PWB");
  EXPECT_EQ(b[3], "To 2:5020/30");
  EXPECT_EQ(FileTimeOf(tree.box_b + "README.tic"), 1234567);
}

// A name already taken in the filebox (a TIC the mailer has not sent yet,
// or the data file itself) is never overwritten.
TEST(TicForwardTest, TicNameThatIsTakenGetsAFreeOne) {
  TicTree tree;
  WriteFileBytes(tree.base.Path.Str() + "NODELIST.Z23", "nodelist");
  WriteFileBytes(tree.base.Path.Str() + "notes.tic", "the data");
  WriteFileBytes(tree.box_a + "NODELIST.tic", "waiting");
  TPDKStringList lines;
  lines.Add("File NODELIST.Z23");
  ForwardTic(Uplink(), "NODELIST.Z23", tree.base, lines, 0);
  EXPECT_EQ(ReadFileBytes(tree.box_a + "NODELIST.tic"), "waiting");
  EXPECT_EQ(Lines(tree.box_b + "NODELIST.tic")[0], "File NODELIST.Z23");
  std::vector<DirEntry> entries = ListDirectory(tree.box_a);
  // The three are the data file, the TIC that was waiting, and the new TIC under another name.
  ASSERT_EQ(entries.size(), 3u);
  TPDKStringList notes;
  notes.Add("File notes.tic");
  ForwardTic(Uplink(), "notes.tic", tree.base, notes, 0);
  EXPECT_EQ(ReadFileBytes(tree.box_b + "notes.tic"), "the data");
  // The data file is itself called notes.tic, so its TIC must have another name, which the test
  // does not fix. It is found by its first line instead. NODELIST.tic from the first forward is in
  // this box too, but begins with another File line and is not counted.
  int tics = 0;
  for (const DirEntry& e : ListDirectory(tree.box_b)) {
    if (e.name != "notes.tic" && UpperCase(JustExt(e.name)) == "TIC" &&
        ReadFileBytes(tree.box_b + e.name).rfind("File notes.tic\r\n", 0) == 0) {
      ++tics;
    }
  }
  EXPECT_EQ(tics, 1);
}

// Over a run each filebox is read once, and what the run writes into it is
// known from then on: the names in any case count as they would for a
// fresh look at the box, also once the mailer has sent some.
TEST(TicForwardTest, ARunKnowsItsFileboxesAcrossForwards) {
  TicTree tree;
  for (const char* f : {"README.ZIP", "Readme.arj", "README.TXT"})
    WriteFileBytes(tree.base.Path.Str() + f, f);
  WriteFileBytes(tree.box_a + "readme.TIC", "waiting");
  TFileBoxNames boxes;
  auto forward = [&](const std::string& file) {
    TPDKStringList lines;
    lines.Add("File " + file);
    // All forwards of this test share boxes, so what one call learns or writes is known to the
    // next. The other tests leave this argument out.
    ForwardTic(Uplink(), file, tree.base, lines, 0, &boxes);
  };
  auto starts = [](const std::string& name, const std::string& file) {
    return ReadFileBytes(name).rfind("File " + file + "\r\n", 0) == 0;
  };
  forward("README.ZIP");
  EXPECT_EQ(ReadFileBytes(tree.box_a + "readme.TIC"), "waiting");
  EXPECT_TRUE(starts(tree.box_a + "README.tic", "README.ZIP"));
  // Two spellings of Readme.tic are in box_a now, one of them this run's:
  // no third is made there.
  forward("Readme.arj");
  // Here only README.tic from the first forward was present, so a second spelling may still be
  // made.
  EXPECT_TRUE(starts(tree.box_b + "Readme.tic", "Readme.arj"));
  EXPECT_FALSE(FileExist(tree.box_a + "Readme.tic"));
  EXPECT_TRUE(starts(tree.box_a + "README.tic", "README.ZIP"));
  // The mailer sent both: the name is free again.
  ASSERT_TRUE(DeleteFile(tree.box_a + "readme.TIC"));
  ASSERT_TRUE(DeleteFile(tree.box_a + "README.tic"));
  // boxes was filled before the two files were deleted. If a remembered name counted as taken
  // without another look at the disk, this TIC would get a different name.
  forward("README.TXT");
  EXPECT_TRUE(starts(tree.box_a + "README.tic", "README.TXT"));
}

TEST(TicForwardTest, NodesThatTakeNoFilesAreSkipped) {
  TicTree tree;
  std::string box_c = tree.root / "box_c/";
  test::MakeDirs(box_c);
  TEchoNodeRec off = tree.MakeNode(4, "2:5020/40", "PWC", box_c);
  off.Active = 0;
  TEchoNodeRec no_box = tree.MakeNode(5, "2:5020/50", "PWD", box_c);
  no_box.UseFileBox = 0;
  TEchoNodeRec gone = tree.MakeNode(6, "2:5020/60", "PWE", tree.root / "nowhere/");
  // One node is inactive, one has its filebox switched off, and one has a filebox directory that
  // does not exist. All three must give the same log line.
  for (const TEchoNodeRec& n : {off, no_box, gone}) {
    tree.AddNode(n);
    tree.Link(tree.base, n.Index);
  }
  tree.Link(tree.base, 99);  // a node that no longer exists
  WriteFileBytes(tree.base.Path.Str() + "F.ZIP", "f");
  FaultEnv faults;
  // The node of box_b is in order, but the copy of the data file into its box fails.
  faults.FailOpens(tree.box_b + "F.ZIP", kIoPathNotFound);
  SetEnv(&faults);
  TPDKStringList lines;
  lines.Add("File F.ZIP");
  uint32_t written = ForwardTic(Uplink(), "F.ZIP", tree.base, lines, 0);
  // The fault environment is a local object, so it must be taken out before the test can end. For
  // the same reason nothing between the two SetEnv calls may return early, as an ASSERT would.
  SetEnv(nullptr);
  std::string log = tree.Log();
  EXPECT_EQ(written, 1u);
  for (const char* addr : {"2:5020/40", "2:5020/50", "2:5020/60"}) {
    EXPECT_NE(log.find(std::string("    Skip toss to ") + addr + " (inactive/no filebox)"),
              std::string::npos)
        << addr << log;
    EXPECT_EQ(lines.IndexOf(std::string("Seenby ") + addr), -1) << addr;
  }
  EXPECT_NE(log.find("    Unable to copy to filebox for 2:5020/30"), std::string::npos) << log;
  // The blank after the address keeps a longer one, such as 2:5020/100, from matching.
  EXPECT_EQ(log.find("2:5020/10 "), std::string::npos) << "the sender is not mentioned";
  EXPECT_TRUE(ListDirectory(box_c).empty());
  // When the data file could not be copied, no TIC may be left announcing it.
  EXPECT_FALSE(FileExist(tree.box_b + "F.tic"));
  EXPECT_TRUE(FileExist(tree.box_a + "F.tic"));
}

TEST(TicForwardTest, NoLinkFileSendsNothing) {
  TicTree tree;
  // No node is ever linked to this base, so it has no link file. That counts as an empty list of
  // nodes and gives 0.
  TFileBaseRec lonely = tree.MakeBase(9, "LONELY", "lonely");
  test::MakeDirs(lonely.Path.Str());
  WriteFileBytes(lonely.Path.Str() + "F.ZIP", "f");
  TPDKStringList lines;
  EXPECT_EQ(ForwardTic(Uplink(), "F.ZIP", lonely, lines, 0), 0u);
  EXPECT_TRUE(ListDirectory(tree.box_a).empty());
}

}  // namespace
}  // namespace kelvo
