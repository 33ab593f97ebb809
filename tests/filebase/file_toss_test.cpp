// FileToss end to end on a small tree: real TIC pairs in the inbound, the
// listing files, the bad directory and the nodes' fileboxes on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/paths.h"
#include "common/strings.h"
#include "data/file_base.h"
#include "data/file_list.h"
#include "data/link_file.h"
#include "data/system_config.h"
#include "filebase/tic_journal.h"
#include "platform/fault_env.h"
#include "platform/write_failures.h"
#include "support/fault_env.h"
#include "support/test_env.h"
#include "support/tic_tree.h"

namespace kelvo {
namespace {

using test::ReadFileBytes;
using test::TicTree;
using test::WriteFileBytes;

const std::string kEsc = "\x1b";

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const DirEntry& e : ListDirectory(dir)) names.push_back(e.name);
  return names;
}

std::vector<std::string> TicLines(const std::string& name) {
  std::vector<std::string> lines;
  std::string text = ReadFileBytes(name);
  size_t start = 0, end;
  while ((end = text.find("\r\n", start)) != std::string::npos) {
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  EXPECT_EQ(start, text.size()) << "every line ends in CR LF";
  return lines;
}

int CountOf(const std::vector<std::string>& lines, const std::string& prefix) {
  int n = 0;
  for (const std::string& l : lines) n += l.rfind(prefix, 0) == 0;
  return n;
}

TEST(FileTossTest, TossesListsAndForwardsAPair) {
  TicTree tree;
  FaultEnv clock;
  clock.SetClock(1797825600);
  test::ScopedEnv use(&clock);
  std::string zip = test::ZipOf(tree.root, "FILE_ID.DIZ",
                                kEsc + "[1;33mGreat " + kEsc + "[0mtool\r\nline two\r\n");
  tree.WriteInbound("TEST.ZIP", zip, 1600000000);
  // A second PW line must not travel on with the uplink's password; the
  // Ctrl-Z that ends the text must not stand before the lines added here.
  tree.WriteTic("abc12345.tic",
                tree.TicFor("TEST.ZIP", "LDESC from the tic\npw SECRET\n\x1a"), 1600000100);
  std::string log = tree.RunFileToss();

  EXPECT_TRUE(Has(log, "    File TEST.ZIP Area TESTECHO From 2:5020/10")) << log;
  EXPECT_TRUE(Has(log, "    Added to Test echo TESTECHO")) << log;
  EXPECT_TRUE(Has(log, "    Export to 2:5020/20 " + tree.box_a)) << log;
  EXPECT_TRUE(Has(log, "Results: 1 imported, 2 tossed, 0 bad")) << log;
  EXPECT_FALSE(Has(log, "Skip toss to 2:5020/10")) << "the sender is passed over silently";
  EXPECT_TRUE(Names(tree.in).empty());

  std::string in_base = tree.base.Path.Str() + "TEST.ZIP";
  EXPECT_EQ(ReadFileBytes(in_base), zip);
  EXPECT_EQ(FileTimeOf(in_base), 1600000000);
  std::vector<TFileListRec> listed = tree.Listed(tree.base);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].FileName.Str(), "TEST.ZIP");
  EXPECT_EQ(int32_t{listed[0].Size}, static_cast<int32_t>(zip.size()));
  EXPECT_EQ(listed[0].Uploader.Str(), "Pelmar");
  EXPECT_EQ(listed[0].Flags, 0);
  EXPECT_EQ(tree.Desc(tree.base, listed[0]),
            (std::vector<std::string>{"|14|16Great |07tool", "|07|16line two"}));
  EXPECT_TRUE(IsDupeFile(tree.base, "test.zip", false));

  struct Box {
    std::string dir, addr, pw;
  };
  for (const Box& box : {Box{tree.box_a, test::kDownA, "PWA"}, Box{tree.box_b, test::kDownB, "PWB"}}) {
    EXPECT_EQ(ReadFileBytes(box.dir + "TEST.ZIP"), zip);
    EXPECT_EQ(FileTimeOf(box.dir + "TEST.ZIP"), 1600000000);
    EXPECT_EQ(FileTimeOf(box.dir + "TEST.tic"), 1600000100);
    std::vector<std::string> tic = TicLines(box.dir + "TEST.tic");
    ASSERT_FALSE(tic.empty()) << box.dir;
    EXPECT_EQ(CountOf(tic, "Pw "), 1);
    EXPECT_EQ(CountOf(tic, "pw "), 0);
    EXPECT_FALSE(Has(ReadFileBytes(box.dir + "TEST.tic"), "SECRET"));
    // Replaced where the received lines stood.
    EXPECT_EQ(tic[4], "From 2:5020/1");
    EXPECT_EQ(tic[5], std::string("To ") + box.addr);
    EXPECT_EQ(tic[9], "Pw " + box.pw);
    for (const char* seen : {test::kUplink, test::kOwn, test::kDownA, test::kDownB}) {
      EXPECT_EQ(std::count(tic.begin(), tic.end(), std::string("Seenby ") + seen), 1) << seen;
    }
    EXPECT_EQ(CountOf(tic, "Path "), 2);
    EXPECT_FALSE(Has(ReadFileBytes(box.dir + "TEST.tic"), "\x1a"));
    // Path with its time as FSC-0087 writes it, then Seenby for this
    // system and for both receivers.
    ASSERT_GE(tic.size(), 4u);
    EXPECT_EQ(tic[tic.size() - 4], "Path 2:5020/1 1797825600 Mon Dec 21 04:00:00 2026 UTC");
  }
}

TEST(FileTossTest, DescriptionSourcesInTheirOrder) {
  TicTree tree;
  tree.WriteInbound("DIZ.ZIP", test::ZipOf(tree.root, "file_id.diz", "From the DIZ\r\n"));
  tree.WriteTic("1.tic", tree.TicFor("DIZ.ZIP", "Desc one line\nLDESC long one\n"), 1000);
  tree.WriteInbound("LDESC.BIN", "ldesc");
  tree.WriteTic("2.tic",
                tree.TicFor("LDESC.BIN", "Desc not this\nLDESC first\nldesc    second  \nLDESC " +
                                             std::string(70, 'x') + "\n"),
                1001);
  tree.WriteInbound("DESC.BIN", "desc");
  tree.WriteTic("3.tic", tree.TicFor("DESC.BIN", "Desc  just this  \n"), 1002);
  tree.WriteInbound("NONE.BIN", "none");
  tree.WriteTic("4.tic", tree.TicFor("NONE.BIN"), 1003);
  tree.RunFileToss();

  std::vector<TFileListRec> listed = tree.Listed(tree.base);
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(tree.Desc(tree.base, listed[0]), std::vector<std::string>{"From the DIZ"});
  EXPECT_EQ(tree.Desc(tree.base, listed[1]),
            (std::vector<std::string>{"first", "second", std::string(55, 'x')}));
  EXPECT_EQ(listed[1].DescLines, 3);
  EXPECT_EQ(tree.Desc(tree.base, listed[2]), std::vector<std::string>{"just this"});
  EXPECT_EQ(tree.Desc(tree.base, listed[3]), std::vector<std::string>{"None"});
}

// Every check of the toss, each reached by one bad pair. The TIC of a plain
// FILE goes to the bad directory under that file's name + ".tic".
TEST(FileTossTest, EveryFailedCheckMovesThePairToBad) {
  struct Case {
    const char* reason;
    std::string ini;
    std::string extra;  // lines after the usual ones (a later line wins)
    std::string pw = "SECRET";
    bool data_moved = true;
  };
  std::vector<Case> cases = {
      {"filename", "", "File GONE.ZIP\n", "SECRET", false},
      {"file size", "", "Size 1\n"},
      {"file CRC", "", "Crc DEADBEEF\n"},
      {"destination 2:5020/99.3", "", "To 2:5020/99.3\n"},
      {"TIC password", "", "", "WRONG"},
      {"from address", "", "From 2:9999/9\n"},
      {"area", "auto_create=false", "Area UNKNOWN\n"},
      // Tags that would put the new base's directory outside the file tree.
      {"area", "", "Area ..\n"},
      {"area", "", "Area .\n"},
      {"area", "", "Area A/B\n"},
      {"area", "", "Area A\\B\n"},
      {"area", "", "Area C:AREA\n"},
      {"area", "", "Area A\x01" "B\n"},
      {"area", "", "Area\n"},
      {"not linked", "", "From 2:5020/40\n", "FOURTH"},
      {"fbase path", "", "Area NOPATH\n"},
      {"file: dupe", "", "File LISTED.ZIP\n"},
  };
  for (const Case& c : cases) {
    TicTree tree;
    tree.SetIni(c.ini);
    tree.AddNode(tree.MakeNode(4, "2:5020/40", "FOURTH", tree.box_a));
    TFileBaseRec nopath = tree.MakeBase(8, "NOPATH", "nopath");
    tree.AddBase(nopath);
    tree.Link(nopath, 1);
    // LISTED.ZIP is in the listing already (in another letter case).
    TFileListRec entry{};
    entry.FileName = "listed.zip";
    EXPECT_TRUE(AddFileToBase(tree.base, entry, {"old"}));
    std::string bytes = "data of the file";
    tree.WriteInbound("LISTED.ZIP", bytes);
    tree.WriteTic("in000001.tic", tree.TicFor("LISTED.ZIP", c.extra, c.pw));
    std::string log = tree.RunFileToss();
    std::string expected = std::string("    Bad ") + c.reason + "; Moved to " + tree.bad;
    EXPECT_TRUE(Has(log, expected)) << c.reason << "\n" << log;
    EXPECT_TRUE(Has(log, "Results: 0 imported, 0 tossed, 1 bad")) << c.reason;
    std::string data_name = c.data_moved ? "LISTED.ZIP" : "GONE.ZIP";
    EXPECT_TRUE(FileExist(tree.bad + data_name + ".tic")) << c.reason;
    EXPECT_EQ(FileExist(tree.bad + "LISTED.ZIP"), c.data_moved) << c.reason;
    if (c.data_moved) {
      EXPECT_EQ(ReadFileBytes(tree.bad + "LISTED.ZIP"), bytes);
    }
    EXPECT_FALSE(FileExist(tree.in + "in000001.tic")) << c.reason;
    EXPECT_EQ(tree.Bases().size(), 2u) << c.reason << ": no base is created";
    if (std::string(c.reason) == "file CRC") {
      EXPECT_TRUE(Has(log, "    CRC " + LowerCase(test::Crc32Hex(bytes)) + " TIC DEADBEEF"));
    }
  }
}

// A copy into the base that fails (a full disk, a base directory that
// cannot be written) is no fault of the pair: it waits in the inbound,
// whatever bad_dir says, and the next run tosses it. (A failed copy once
// deleted the received file, or moved the pair to bad/ for good.)
TEST(FileTossTest, AFailedCopyToTheBaseLeavesThePairForTheNextRun) {
  const struct {
    const char* what;
    std::string bad_dir;
    int code;
  } cases[] = {{"full disk, bad_dir set", "", kIoDiskWrite},
               {"full disk, no bad_dir", "bad_dir=", kIoDiskWrite},
               {"base directory refused", "bad_dir=", kIoAccessDenied}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TicTree tree;
    tree.SetIni(c.bad_dir);
    tree.WriteInbound("A.ZIP", "a");
    tree.WriteTic("a.tic", tree.TicFor("A.ZIP"));
    FaultEnv faults;
    faults.InstantSleep(true);
    if (c.code == kIoDiskWrite) {
      faults.FailWritesAfterBytes(0, kIoDiskWrite, tree.base.Path.Str());
    } else {
      faults.FailOpens(tree.base.Path.Str(), c.code);
    }
    SetEnv(&faults);
    std::string log = tree.RunFileToss();
    SetEnv(nullptr);
    EXPECT_TRUE(Has(log, "    Cannot copy to base " + tree.base.Path.Str() + "A.ZIP (error " +
                             std::to_string(c.code) + "); the pair waits"))
        << log;
    EXPECT_FALSE(Has(log, "Bad copy")) << log;
    EXPECT_TRUE(Has(log, "0 imported, 0 tossed, 0 bad")) << log;
    EXPECT_EQ(Names(tree.in), (std::vector<std::string>{"A.ZIP", "a.tic"}));
    EXPECT_TRUE(Names(tree.bad).empty());
    EXPECT_TRUE(Names(tree.base.Path.Str()).empty()) << "no partial copy stays";
    EXPECT_TRUE(tree.Listed(tree.base).empty());

    log = tree.RunFileToss();
    EXPECT_TRUE(Has(log, "1 imported, 2 tossed, 0 bad")) << log;
    EXPECT_TRUE(Names(tree.in).empty());
    EXPECT_EQ(ReadFileBytes(tree.base.Path.Str() + "A.ZIP"), "a");
  }
}

// One downlink's filebox refuses the file or its TIC (it may not be
// written): the other downlink is sent the file, the run warns, and the pair
// waits; the next run sends it to that downlink only. (The pair was once
// deleted as done, the run ended "done", and that downlink never got the
// file.)
TEST(FileTossTest, AFileboxThatRefusesTheFileGetsItFromTheNextRun) {
  for (const std::string refused : {"A.ZIP", "A.tic"}) {
    SCOPED_TRACE(refused);
    TicTree tree;
    tree.WriteInbound("A.ZIP", "a");
    tree.WriteTic("a.tic", tree.TicFor("A.ZIP"));
    FaultEnv faults;
    faults.InstantSleep(true);
    faults.FailOpens(tree.box_b + refused, kIoAccessDenied);
    const uint64_t failures = WriteFailures();
    SetEnv(&faults);
    std::string log = tree.RunFileToss();
    SetEnv(nullptr);
    EXPECT_GT(WriteFailures(), failures) << "the run warns";
    EXPECT_TRUE(Has(log, "(error " + std::to_string(kIoAccessDenied) + "); it waits for a later run"))
        << log;
    EXPECT_EQ(Names(tree.in), (std::vector<std::string>{"A.ZIP", "a.tic"}));
    EXPECT_EQ(Names(tree.box_a), (std::vector<std::string>{"A.ZIP", "A.tic"}));
    EXPECT_FALSE(FileExist(tree.box_b + "A.tic"));

    log = tree.RunFileToss();
    EXPECT_TRUE(Names(tree.in).empty()) << log;
    EXPECT_EQ(Names(tree.box_a), (std::vector<std::string>{"A.ZIP", "A.tic"})) << "sent once";
    EXPECT_EQ(Names(tree.box_b), (std::vector<std::string>{"A.ZIP", "A.tic"}));
    EXPECT_TRUE(Has(ReadFileBytes(tree.box_b + "A.tic"), "\r\nTo 2:5020/30\r\n"));
    EXPECT_EQ(tree.Listed(tree.base).size(), 1u);
    EXPECT_TRUE(Names(tree.bad).empty());
  }
}

// A toss journal that a crash or another program damaged is logged and set
// aside, never trusted: the toss goes on as if there were none.
TEST(FileTossTest, ADamagedTossJournalIsSetAside) {
  TTicJournalHeader header{};
  std::memcpy(header.Signature, "KTJ1", 4);
  header.Kind = tjInbound;
  header.Stage = tjListed;
  header.TicName = "gone.tic";
  header.FileName = "GONE.ZIP";
  auto bytes = [](const TTicJournalHeader& h) {
    return std::string(reinterpret_cast<const char*>(&h), sizeof h);
  };
  TTicJournalHeader counted = header;
  counted.NodeCount = 3;  // no node records follow
  TTicJournalHeader other = header;
  std::memcpy(other.Signature, "XXXX", 4);
  TTicJournalHeader stage = header;
  stage.Stage = 9;
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {{"short", bytes(header).substr(0, 100)},
               {"counts past the end", bytes(counted)},
               {"another signature", bytes(other)},
               {"an unknown stage", bytes(stage)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TicTree tree;
    tree.WriteInbound("A.ZIP", "a");
    tree.WriteTic("a.tic", tree.TicFor("A.ZIP"));
    WriteFileBytes(tree.data + "tictoss.dat", c.bytes);
    std::string log = tree.RunFileToss();
    EXPECT_TRUE(Has(log, "Damaged " + tree.data + "tictoss.dat set aside as " + tree.data +
                             "tictoss.bad"))
        << log;
    EXPECT_EQ(ReadFileBytes(tree.data + "tictoss.bad"), c.bytes);
    EXPECT_FALSE(FileExist(tree.data + "tictoss.dat"));
    EXPECT_TRUE(Has(log, "1 imported, 2 tossed, 0 bad")) << log;
  }
}

// A TIC that fails the receiver or sender checks may be forged to name a
// file that waits in the inbound for something else: without a bad
// directory only the TIC goes. A file that fails its own checks is deleted
// with its TIC only when the sender's password vouched for the TIC.
TEST(FileTossTest, WithoutBadDirForgedTicsKeepTheirDataFile) {
  struct Case {
    const char* reason;
    std::string extra;
    std::string pw;
    bool data_stays;
  };
  const Case cases[] = {
      {"destination 0:0/0.0", "To\n", "SECRET", true},
      {"TIC password", "", "WRONG", true},
      {"from address", "From 2:9999/9\n", "SECRET", true},
      {"not linked", "From 2:5020/40\n", "FOURTH", true},
      {"file size", "Size 0\n", "SECRET", false},
      {"file size", "Size 0\n", "WRONG", true},
      {"file CRC", "Crc 0\n", "WRONG", true},
  };
  for (const Case& c : cases) {
    TicTree tree;
    tree.SetIni("bad_dir=");
    tree.AddNode(tree.MakeNode(4, "2:5020/40", "FOURTH", ""));
    tree.WriteInbound("0000abcd.mo0", "a mail bundle");
    // A TIC without a TO line: the receiver is 0:0/0.0.
    std::string tic = tree.TicFor("0000abcd.mo0", c.extra, c.pw);
    if (c.extra == "To\n") tic = ReplaceAll(tic, std::string("To ") + test::kOwn + "\n", "");
    tree.WriteTic("forged.tic", tic);
    std::string log = tree.RunFileToss();
    EXPECT_TRUE(Has(log, std::string("    Bad ") + c.reason + "; Deleting")) << c.reason << log;
    EXPECT_FALSE(FileExist(tree.in + "forged.tic")) << c.reason;
    EXPECT_EQ(FileExist(tree.in + "0000abcd.mo0"), c.data_stays) << c.reason;
  }
}

// FILE comes from a remote node: a name with a directory part must not
// reach any file outside the inbound, and the bad TIC keeps its own name.
TEST(FileTossTest, FileWithADirectoryPartTouchesNothingOutside) {
  for (const char* name : {"../outside/victim.txt", "..\\outside\\victim.txt", "C:victim.txt",
                           "/OUTSIDE/victim.txt", "..", "."}) {
    for (const char* bad_dir : {"", "bad"}) {
      TicTree tree;
      std::string victim = tree.outside + "victim.txt";
      WriteFileBytes(victim, "precious");
      tree.SetIni(std::string("bad_dir=") + (*bad_dir ? tree.bad : ""));
      tree.WriteInbound("victim.txt", "inbound copy");
      std::string tic = ReplaceAll(tree.TicFor("victim.txt"), "File victim.txt",
                                   std::string("File ") + name);
      tree.WriteTic("evil.tic", tic);
      std::string log = tree.RunFileToss();
      EXPECT_TRUE(Has(log, "    Bad filename;")) << name << log;
      EXPECT_EQ(ReadFileBytes(victim), "precious") << name;
      EXPECT_EQ(Names(tree.outside), std::vector<std::string>{"victim.txt"}) << name;
      EXPECT_EQ(ReadFileBytes(tree.in + "victim.txt"), "inbound copy") << name;
      if (*bad_dir) {
        EXPECT_EQ(Names(tree.bad), std::vector<std::string>{"evil.tic"}) << name;
      }
      EXPECT_EQ(Names(tree.root.Path() + "files/testecho"), std::vector<std::string>{}) << name;
    }
  }
}

TEST(FileTossTest, PasswordAndUnsecureSenders) {
  {  // A PW given in lower case matches the upper-case stored password.
    TicTree tree;
    tree.WriteInbound("A.BIN", "a");
    tree.WriteTic("a.tic", tree.TicFor("A.BIN", "", "secret"));
    EXPECT_TRUE(Has(tree.RunFileToss(), "1 imported"));
  }
  {  // A password stored in lower case is never matched.
    TicTree tree;
    tree.AddNode(tree.MakeNode(4, "2:5020/40", "lower", ""));
    tree.Link(tree.base, 4);
    tree.WriteInbound("A.BIN", "a");
    tree.WriteTic("a.tic", tree.TicFor("A.BIN", "From 2:5020/40\n", "lower"));
    EXPECT_TRUE(Has(tree.RunFileToss(), "    Bad TIC password;"));
  }
  {  // An unknown sender with allow_unsecure: tossed, a new base gets no link.
    TicTree tree;
    tree.SetIni("allow_unsecure=true");
    tree.WriteInbound("A.BIN", "a");
    tree.WriteTic("a.tic", tree.TicFor("A.BIN", "From 2:9999/9\nArea NEWONE\n"));
    std::string log = tree.RunFileToss();
    EXPECT_TRUE(Has(log, "    Created area NEWONE")) << log;
    std::vector<TFileBaseRec> bases = tree.Bases();
    ASSERT_EQ(bases.size(), 2u);
    EXPECT_TRUE(ReadLinks(LinkFileName(bases[1])).empty());
    EXPECT_EQ(tree.Listed(bases[1]).size(), 1u);
  }
}

TEST(FileTossTest, CreatesABaseForANewArea) {
  TicTree tree;
  tree.SetIni("dir_prefix=" + tree.files + "tic_\n2:5020/10_acs_upload=s10\nacs_list=s5\n"
              "free_files=1\nnew_scan=2\ntemplate=mine");
  tree.WriteInbound("N.BIN", "new");
  tree.WriteTic("n.tic", tree.TicFor("N.BIN", "Area newarea\nAreaDesc New files here\n"));
  std::string log = tree.RunFileToss();
  EXPECT_TRUE(Has(log, "    Created area NEWAREA")) << log;
  std::vector<TFileBaseRec> bases = tree.Bases();
  ASSERT_EQ(bases.size(), 2u);
  const TFileBaseRec& b = bases[1];
  EXPECT_EQ(uint16_t{b.Index}, 1);
  EXPECT_EQ(b.Name.Str(), "New files here");
  EXPECT_EQ(b.FtpName.Str(), "New_files_here");
  EXPECT_EQ(b.FileName.Str(), "tic_NEWAREA");
  EXPECT_EQ(b.Path.Str(), tree.files + "tic_NEWAREA/");
  EXPECT_EQ(b.EchoTag.Str(), "NEWAREA");
  EXPECT_EQ(b.NetAddrIndex, 1);
  EXPECT_EQ(b.NewScan, 2);
  EXPECT_EQ(b.Template.Str(), "mine");
  EXPECT_EQ(uint32_t{b.Flags}, uint32_t{fbfFreeFiles | fbfShowUploader});
  EXPECT_EQ(b.AcsList.Str(), "s5");
  EXPECT_EQ(b.AcsUpload.Str(), "s10");
  EXPECT_EQ(b.AcsSysop.Str(), "s255");
  EXPECT_NE(uint32_t{b.Created}, 0u);
  EXPECT_TRUE(DirExists(b.Path.Str()));
  EXPECT_TRUE(IsLinked(b, 1));
  EXPECT_EQ(ReadFileBytes(b.Path.Str() + "N.BIN"), "new");
  // Its downlinks come later, by FileFix: nobody gets this one yet.
  EXPECT_TRUE(Has(log, "Results: 1 imported, 0 tossed, 0 bad")) << log;
}

// The INI may name its directories in another case than the disk: the
// bases it makes and the pairs it refuses go where the disk has them.
TEST(FileTossTest, TheIniNamesItsDirectoriesInAnyCase) {
  TicTree tree;
  tree.SetIni("bad_dir=" + tree.root / "BAD" + "\ndir_prefix=" + tree.root / "FILES/tic_");
  tree.WriteInbound("N.BIN", "new");
  tree.WriteTic("n.tic", tree.TicFor("N.BIN", "Area newarea\n"), 1000);
  tree.WriteInbound("S.BIN", "short");
  tree.WriteTic("s.tic", tree.TicFor("S.BIN", "Size 1\n"), 2000);
  std::string log = tree.RunFileToss();
  EXPECT_TRUE(Has(log, "Results: 1 imported, 0 tossed, 1 bad")) << log;
  ASSERT_EQ(tree.Bases().size(), 2u);
  EXPECT_EQ(tree.Bases()[1].Path.Str(), tree.files + "tic_NEWAREA/");
  EXPECT_EQ(ReadFileBytes(tree.files + "tic_NEWAREA/N.BIN"), "new");
  EXPECT_EQ(Names(tree.bad), (std::vector<std::string>{"S.BIN", "S.BIN.tic"}));
  EXPECT_FALSE(DirExists(tree.root / "FILES"));
}

TEST(FileTossTest, NewAreaWhoseListingExistsWaitsInTheInbound) {
  TicTree tree;
  WriteFileBytes(tree.data + "NEWAREA.dir", "");
  tree.WriteInbound("N.BIN", "new");
  tree.WriteTic("n.tic", tree.TicFor("N.BIN", "Area NEWAREA\n"));
  std::string log = tree.RunFileToss();
  EXPECT_TRUE(Has(log, "    Skip create area; datafiles exist")) << log;
  EXPECT_EQ(Names(tree.in), (std::vector<std::string>{"N.BIN", "n.tic"}));
  EXPECT_EQ(tree.Bases().size(), 1u);
  EXPECT_TRUE(Has(log, "Results: 0 imported, 0 tossed, 0 bad")) << log;
}

TEST(FileTossTest, NewBasePathMustFitItsRecord) {
  TicTree tree;
  std::string deep = tree.files + std::string(70, 'd') + "/";
  test::MakeDirs(deep);
  tree.SetIni("dir_prefix=" + deep);
  tree.WriteInbound("N.BIN", "new");
  tree.WriteTic("n.tic", tree.TicFor("N.BIN", "Area A_LONG_AREA_NAME\n"));
  std::string log = tree.RunFileToss();
  EXPECT_TRUE(Has(log, "    Bad area;")) << log;
  EXPECT_EQ(tree.Bases().size(), 1u);
}

class ReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"A.ZIP", "B.ZIP", "KEEP.ARJ"}) {
      WriteFileBytes(tree.base.Path.Str() + name, std::string("old ") + name);
      TFileListRec entry{};
      entry.FileName = name;
      EXPECT_TRUE(AddFileToBase(tree.base, entry, {"old"}));
    }
    tree.WriteInbound("A.ZIP", "new A");
  }
  std::string Toss(const std::string& ini, const std::string& replaces) {
    tree.SetIni(ini);
    tree.WriteTic("r.tic", tree.TicFor("A.ZIP", "Replaces " + replaces + "\n"));
    return tree.RunFileToss();
  }
  // The names of the entries that are not deleted.
  std::vector<std::string> Live() {
    std::vector<std::string> names;
    for (const TFileListRec& e : tree.Listed(tree.base)) {
      if (!(e.Flags & flfDeleted)) names.push_back(e.FileName.Str());
    }
    return names;
  }
  TicTree tree;
};

TEST_F(ReplaceTest, ReplacesEveryMatchAndSkipsTheDupeCheck) {
  std::string log = Toss("allow_replace=true", "*.zip");
  EXPECT_TRUE(Has(log, "    Replace \"*.zip\"")) << log;
  EXPECT_TRUE(Has(log, "    Replacing A.ZIP")) << log;
  EXPECT_TRUE(Has(log, "    Replacing B.ZIP")) << log;
  EXPECT_EQ(Live(), (std::vector<std::string>{"KEEP.ARJ", "A.ZIP"}));
  EXPECT_EQ(ReadFileBytes(tree.base.Path.Str() + "A.ZIP"), "new A");
  EXPECT_FALSE(FileExist(tree.base.Path.Str() + "B.ZIP"));
  EXPECT_EQ(Names(tree.base.Path.Str()), (std::vector<std::string>{"A.ZIP", "KEEP.ARJ"}));
}

TEST_F(ReplaceTest, NotAllowedOrCatchAllIsNoReplace) {
  const struct {
    const char* ini;
    const char* mask;
  } cases[] = {{"allow_replace=false", "*.ZIP"}, {"allow_replace=true", "*.*"}, {"allow_replace=true", "*"}};
  for (const auto& [ini, mask] : cases) {
    tree.WriteInbound("A.ZIP", "new A");
    std::string log = Toss(ini, mask);
    // The old A.ZIP stays listed, so the new one is a duplicate.
    EXPECT_TRUE(Has(log, "    Bad file: dupe;")) << log;
    EXPECT_EQ(Live(), (std::vector<std::string>{"A.ZIP", "B.ZIP", "KEEP.ARJ"}));
    EXPECT_EQ(ReadFileBytes(tree.base.Path.Str() + "A.ZIP"), "old A.ZIP");
  }
}

TEST_F(ReplaceTest, PerSenderAllowReplace) {
  std::string log = Toss("2:5020/10_allow_replace=true", "B.ZIP");
  EXPECT_TRUE(Has(log, "    Replacing B.ZIP")) << log;
  EXPECT_EQ(Live(), (std::vector<std::string>{"A.ZIP", "KEEP.ARJ", "A.ZIP"}));
}

// The new file is in the base before anything goes: a copy that fails
// leaves the old files and their entries.
TEST_F(ReplaceTest, FailedCopyKeepsWhatItWouldReplace) {
  FaultEnv faults;
  faults.FailWritesAfterBytes(0, kIoDiskWrite, tree.base.Path.Str());
  SetEnv(&faults);
  std::string log = Toss("allow_replace=true", "*.ZIP");
  SetEnv(nullptr);
  EXPECT_TRUE(Has(log, "; the pair waits")) << log;
  EXPECT_EQ(Live(), (std::vector<std::string>{"A.ZIP", "B.ZIP", "KEEP.ARJ"}));
  EXPECT_EQ(ReadFileBytes(tree.base.Path.Str() + "B.ZIP"), "old B.ZIP");
  EXPECT_EQ(ReadFileBytes(tree.base.Path.Str() + "A.ZIP"), "old A.ZIP");
}

TEST(FileTossTest, OldestFirstThenByName) {
  TicTree tree;
  const struct {
    const char* tic;
    const char* file;
    int64_t time;
  } pairs[] = {{"d.tic", "D.BIN", 3000}, {"a.tic", "A.BIN", 3000}, {"z.tic", "Z.BIN", 1000}};
  for (const auto& p : pairs) {
    tree.WriteInbound(p.file, p.file);
    tree.WriteTic(p.tic, tree.TicFor(p.file), p.time);
  }
  tree.RunFileToss();
  std::vector<std::string> order;
  for (const TFileListRec& e : tree.Listed(tree.base)) order.push_back(e.FileName.Str());
  EXPECT_EQ(order, (std::vector<std::string>{"Z.BIN", "A.BIN", "D.BIN"}));
}

// A name too long for the listing: the file is kept, listed and sent on
// under one name that fits, and the same long name always comes to the
// same kept name (dupes, replaces). The downlinks' TICs name the file they
// get, with the name it came with in an LFile line.
TEST(FileTossTest, ANameTooLongForTheListingIsKeptUnderOneThatFits) {
  TicTree tree;
  const std::string stem = "Release_of_a_tool_with_a_long_descriptive_name_version_1.2.3_for_linux_";
  const std::string name = stem + "x86_64.tar.gz", other = stem + "aarch64.tar.gz";
  ASSERT_GT(name.size(), 70u);
  tree.WriteInbound(name, "x86");
  tree.WriteTic("a.tic", tree.TicFor(name), 1000);
  tree.WriteInbound(other, "arm");
  tree.WriteTic("b.tic", tree.TicFor(other), 2000);
  std::string log = tree.RunFileToss();
  EXPECT_TRUE(Has(log, "Results: 2 imported, 4 tossed, 0 bad")) << log;

  std::vector<TFileListRec> listed = tree.Listed(tree.base);
  ASSERT_EQ(listed.size(), 2u);
  std::string kept = listed[0].FileName.Str();
  EXPECT_NE(kept, listed[1].FileName.Str());
  for (const TFileListRec& e : listed) {
    std::string n = e.FileName.Str();
    EXPECT_LE(n.size(), 70u);
    EXPECT_EQ(n.substr(0, 20), stem.substr(0, 20));
    EXPECT_EQ(n.substr(n.size() - 7), ".tar.gz") << n;
  }
  EXPECT_EQ(ReadFileBytes(tree.base.Path.Str() + kept), "x86");
  EXPECT_EQ(ReadFileBytes(tree.box_a + kept), "x86");
  std::vector<std::string> tic = TicLines(tree.box_a + StripExt(kept) + ".tic");
  EXPECT_EQ(std::count(tic.begin(), tic.end(), "File " + kept), 1) << kept;
  EXPECT_EQ(std::count(tic.begin(), tic.end(), "LFile " + name), 1) << kept;
  EXPECT_EQ(CountOf(tic, "File "), 1);

  // The same name again is a dupe; asked to replace itself, it does.
  tree.WriteInbound(name, "x86 again");
  tree.WriteTic("c.tic", tree.TicFor(name));
  log = tree.RunFileToss();
  EXPECT_TRUE(Has(log, "    Bad file: dupe")) << log;
  tree.SetIni("allow_replace=true");
  tree.WriteInbound(name, "x86 new");
  tree.WriteTic("d.tic", tree.TicFor(name, "Replaces " + name + "\n"));
  log = tree.RunFileToss();
  EXPECT_TRUE(Has(log, "    Replacing " + kept)) << log;
  EXPECT_EQ(ReadFileBytes(tree.base.Path.Str() + kept), "x86 new");
}

// A mailer may store the file in another letter case than the TIC names it.
TEST(FileTossTest, FindsTheFileInAnyLetterCase) {
  TicTree tree;
  tree.WriteInbound("nodelist.z23", "nodelist");
  tree.WriteTic("n.tic", ReplaceAll(tree.TicFor("nodelist.z23"), "File nodelist.z23",
                                    "File NODELIST.Z23"));
  tree.WriteInbound("other.bin", "other");
  tree.WriteTic("o.tic", ReplaceAll(tree.TicFor("other.bin", "Size 1\n"), "File other.bin",
                                    "File OTHER.BIN"));
  std::string log = tree.RunFileToss();
  EXPECT_TRUE(Has(log, "Results: 1 imported, 2 tossed, 1 bad")) << log;
  EXPECT_EQ(ReadFileBytes(tree.base.Path.Str() + "NODELIST.Z23"), "nodelist");
  EXPECT_TRUE(FileExist(tree.box_a + "NODELIST.tic"));
  EXPECT_TRUE(Names(tree.in).empty());
  EXPECT_EQ(Names(tree.bad), (std::vector<std::string>{"other.bin", "other.bin.tic"}));
}

// The records and the TIC may spell a directory or the file otherwise than
// the disk does: the file still goes on to both downlinks.
TEST(FileTossTest, ForwardsWhateverCaseTheDiskGivesItsDirectoriesAndFile) {
  const struct {
    const char* what;
    void (*arrange)(TicTree&);
    const char* box_a;  // downlink A's filebox on disk, below the tree
  } cases[] = {
      {"base directory", [](TicTree& t) { test::RunShell("mv " + t.files + "testecho " + t.files + "TestEcho"); },
       "box_a/"},
      {"filebox", [](TicTree& t) { test::RunShell("mv " + t.box_a + " " + t.root / "Box_A"); }, "Box_A/"},
      {"file it replaces", [](TicTree& t) {
         WriteFileBytes(t.base.Path.Str() + "test.zip", "old");
         TFileListRec entry{};
         entry.FileName = "test.zip";
         ASSERT_TRUE(AddFileToBase(t.base, entry, {"old"}));
         t.SetIni("allow_replace=true");
       }, "box_a/"},
  };
  for (const auto& c : cases) {
    TicTree tree;
    c.arrange(tree);
    tree.WriteInbound("TEST.ZIP", "new");
    tree.WriteTic("t.tic", tree.TicFor("TEST.ZIP", "Replaces test.*\n"));
    std::string log = tree.RunFileToss();
    EXPECT_TRUE(Has(log, "Results: 1 imported, 2 tossed, 0 bad")) << c.what << "\n" << log;
    for (const std::string& box : {tree.root / c.box_a, tree.box_b}) {
      EXPECT_EQ(ReadFileBytes(box + "TEST.ZIP"), "new") << c.what << " " << box;
      EXPECT_TRUE(FileExist(box + "TEST.tic")) << c.what << " " << box;
    }
  }
}

// One sender's bad directory is for its own pairs only.
TEST(FileTossTest, SenderOverridesApplyToThatSenderOnly) {
  TicTree tree;
  std::string own_bad = tree.root / "bad_uplink/";
  test::MakeDirs(own_bad);
  tree.SetIni("2:5020/10_bad_dir=" + own_bad);
  tree.WriteInbound("A.BIN", "a");
  tree.WriteTic("1.tic", tree.TicFor("A.BIN", "Area ..\n"), 1000);  // fails after the sender
  tree.WriteInbound("B.BIN", "b");
  tree.WriteTic("2.tic", tree.TicFor("B.BIN", "From 2:5020/20\nSize 9\n", "PWA"), 2000);
  std::string log = tree.RunFileToss();
  EXPECT_TRUE(Has(log, "    Bad area; Moved to " + own_bad)) << log;
  EXPECT_EQ(Names(own_bad), (std::vector<std::string>{"A.BIN", "A.BIN.tic"}));
  EXPECT_EQ(Names(tree.bad), (std::vector<std::string>{"B.BIN", "B.BIN.tic"}));
}

TEST(FileTossTest, SettingsThatStopTheProcess) {
  {
    TicTree tree;
    tree.SetIni("bad_dir=" + tree.root / "nowhere");
    std::string log = tree.RunFileToss();
    EXPECT_TRUE(Has(log, "Results: Bad dir does not exist " + tree.root / "nowhere/")) << log;
    EXPECT_TRUE(Has(log, "Status: FATAL")) << log;
  }
  for (const std::string& prefix : {std::string(""), std::string("/no/such/dir/tic_")}) {
    TicTree tree;
    tree.SetIni("dir_prefix=" + prefix);
    tree.WriteInbound("A.BIN", "a");
    tree.WriteTic("a.tic", tree.TicFor("A.BIN"));
    std::string log = tree.RunFileToss();
    EXPECT_TRUE(Has(log, "Results: Auto-create prefix path does not exist")) << log;
    EXPECT_TRUE(FileExist(tree.in + "a.tic"));
  }
  {  // Without automatic creation no prefix is needed; a missing unsecure
     // inbound is reported and the rest goes on.
    TicTree tree;
    tree.SetIni("dir_prefix=\nauto_create=false\nunsecure_dir=true");
    std::string log = tree.RunFileToss();
    EXPECT_TRUE(Has(log, "  Inbound path \"" + tree.root / "unsecure/" + "\" missing")) << log;
    EXPECT_TRUE(Has(log, "Process: Toss FDN/TIC Files")) << log;
    EXPECT_TRUE(Has(log, "Results: 0 imported, 0 tossed, 0 bad")) << log;
  }
}

}  // namespace
}  // namespace kelvo
