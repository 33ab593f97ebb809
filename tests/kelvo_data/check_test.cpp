// "kelvo-data check" on the sample tree and on damaged copies of it: the
// clean tree (as made, and after a whole run of kelvo) checks clean; each
// damage is found and named against its file, without a file changed;
// --fix mends what can be mended (the file as it was before the damage, or
// the counter a hand count gives) and the next check is clean, while what
// cannot be mended stays reported. A base that jamnntpd wrote into checks
// clean too.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

#include "common/jam_crc.h"
#include "echomail/forward_journal.h"
#include "echomail/toss_journal.h"
#include "sample_tree.h"
#include "support/jamnntpd.h"

namespace kelvo::test {
namespace {

namespace fs = std::filesystem;

// What the tree holds: every file's bytes and time stamp.
std::map<std::string, std::pair<std::string, fs::file_time_type>> Snapshot(const std::string& root) {
  std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    // The time stamp is kept as well, so a file rewritten with the same bytes still counts as
    // changed. A file added or removed shows as a different key. Directories are not recorded, so
    // a new empty one goes unnoticed.
    if (e.is_regular_file()) files[e.path().string()] = {ReadFileBytes(e.path().string()), e.last_write_time()};
  }
  return files;
}

// Low byte first whatever the host's byte order, as the data files store their numbers: Le32(9) is
// 09 00 00 00.
std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

// Overwrites bytes in place; the size of the file stays the same. The ASSERT only leaves this
// helper: the failure is recorded, but the calling test runs on with the file unpatched.
void Patch(const std::string& name, size_t offset, const std::string& bytes) {
  std::string data = ReadFileBytes(name);
  ASSERT_LE(offset + bytes.size(), data.size()) << name;
  data.replace(offset, bytes.size(), bytes);
  WriteFileBytes(name, data);
}

void Cut(const std::string& name, size_t bytes) {
  std::string data = ReadFileBytes(name);
  // Without this guard, the subtraction below would wrap around for a file shorter than the cut,
  // and the file would be written back whole.
  ASSERT_GE(data.size(), bytes) << name;
  WriteFileBytes(name, data.substr(0, data.size() - bytes));
}

void Append(const std::string& name, const std::string& bytes) {
  WriteFileBytes(name, ReadFileBytes(name) + bytes);
}

class CheckTest : public SampleTreeTest {
 protected:
  // Returns the exit status of the command. The tests count on 0 when nothing is wrong or all of
  // it was mended, 1 when a problem remains, and 2 for a wrong command line.
  int Check(const std::string& options, std::string* output) {
    return RunShell(BinDir() + "kelvo-data check " + options + " '" + root_ + "'", output);
  }
};

TEST_F(CheckTest, TheSampleTreeChecksCleanAsMadeAndAfterAWholeRun) {
  std::string out;
  EXPECT_EQ(Check("", &out), 0) << out;
  EXPECT_NE(out.find("No problems found."), std::string::npos) << out;
  // The check reports journals, waiting packets and scratch files that an interrupted run leaves.
  // A clean result after this call therefore also shows that a completed run clears up after
  // itself.
  RunKelvo();
  EXPECT_EQ(Check("", &out), 0) << out;
}

TEST_F(CheckTest, ABaseThatJamnntpdPostedIntoChecksClean) {
  Jamnntpd nntpd;
  NntpClient client;
  std::string error;
  ASSERT_TRUE(nntpd.Start(dir_.Path(), {"FIDOTEST A 2:5020/999 " + root_ + "msgbase/fidotest"},
                          &client, &error))
      << error;
  for (const char* subject : {"First from news", "Second from news"}) {
    std::string answer = client.Post({"From: Nntp User <user@example.invalid>", "Newsgroups: FIDOTEST",
                                      std::string("Subject: ") + subject,
                                      "Content-Type: text/plain; charset=us-ascii"},
                                     {"Posted through jamnntpd."});
    // 240 is the NNTP reply for an article that was accepted.
    ASSERT_EQ(answer.substr(0, 3), "240") << answer;
  }
  client.Command("QUIT");
  // The server is stopped before the base is read, so that neither this test nor the check meets
  // it in the middle of a write.
  nntpd.Stop();
  // Seven messages from the sample and two posts make nine index entries of 8 bytes, 72 in all.
  // Without this line the check could come out clean on a base that got no posts.
  ASSERT_EQ(ReadFileBytes(root_ + "msgbase/fidotest.jdx").size(), 9u * 8) << "the posts are in";
  std::string out;
  EXPECT_EQ(Check("", &out), 0) << out;
}

// While another program holds the JAM lock of a base (as the BBS does while
// it saves), the check neither reads the base half written nor mends it.
TEST_F(CheckTest, ABaseUnderTheJamLockOfAnotherProgramIsLeftAlone) {
  const std::string jhr = root_ + "msgbase/fidotest.jhr";
  // Plants a wrong active counter, 9 instead of 6, so that --fix would have something to change if
  // it went past the lock.
  Patch(jhr, 12, Le32(9));
  // This read has to come before the lock is taken. Closing any descriptor of a file drops all
  // fcntl locks the process holds on it, so reading the .jhr between the lock and the check would
  // silently free it.
  const std::string damaged = ReadFileBytes(jhr);
  int fd = open(jhr.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  // The JAM lock is the first byte of the .jhr. An fcntl lock belongs to its process, and
  // kelvo-data runs as another one, so it finds the byte taken.
  lock.l_len = 1;
  ASSERT_EQ(fcntl(fd, F_SETLK, &lock), 0);
  std::string out;
  EXPECT_EQ(Check("--fix", &out), 1) << out;
  EXPECT_NE(out.find("msgbase/fidotest.jhr  held under the JAM lock by another program; not checked"),
            std::string::npos)
      << out;
  EXPECT_EQ(ReadFileBytes(jhr), damaged);
  // Closing the descriptor releases the lock. The next check then gets at the same damage and
  // mends it, which shows that only the lock held it back.
  close(fd);
  EXPECT_EQ(Check("--fix", &out), 0) << out;
  EXPECT_EQ(ReadFileBytes(jhr).substr(12, 4), Le32(6));
}

// A sysop in the BBS directory types "kelvo-data check .": the table names
// the files below the tree, as for the tree named in full.
TEST_F(CheckTest, CheckedFromInsideTheTreeItsFilesAreNamedBelowIt) {
  Patch(root_ + "msgbase/fidotest.jhr", 12, Le32(9));
  std::string out;
  EXPECT_EQ(RunShell("cd '" + root_ + "' && " + BinDir() + "kelvo-data check .", &out), 1);
  // The heading must still give the tree's full path although the command was given only a dot.
  // The rows below it leave that path out.
  EXPECT_EQ(out.rfind("BBS tree " + root_ + " (", 0), 0u) << out;
  EXPECT_NE(out.find("\nmsgbase/fidotest.jhr  the header info counts 9"), std::string::npos) << out;
}

TEST_F(CheckTest, ATreeWithoutItsConfigurationIsNamed) {
  std::string out;
  fs::remove(root_ + "pelmar.dat");
  EXPECT_EQ(Check("", &out), 1);
  EXPECT_NE(out.find("no system configuration " + root_ + "pelmar.dat"), std::string::npos) << out;
  // Two directories are a wrong command line and give 2, apart from the 1 for a tree with
  // problems.
  EXPECT_EQ(RunShell(BinDir() + "kelvo-data check a b", &out), 2);
}

// One damage: what it does to the tree, where the check must see it, and
// whether --fix mends it. A mended file is restored byte for byte unless
// the row says what the mend must leave there.
struct Damage {
  // Also becomes the end of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  std::function<void(const std::string& root)> apply;
  // Relative to the root, with a slash at the end for a directory. The row is looked up by this
  // text, and for a mended file the same path is read back.
  const char* file;  // as the table shows it
  const char* text;  // part of the problem's text
  bool mendable;
  // When this is empty, the file must equal its bytes from before the damage. A row sets it when
  // the mend shows in another file or when only part of the file is to be compared.
  std::function<void(const std::string& root)> mended = nullptr;
};

const std::string kFidoJhr = "msgbase/fidotest.jhr";
const std::string kFidoJdx = "msgbase/fidotest.jdx";
// fidotest holds messages 1-7, #3 deleted: six live ones.
constexpr size_t kActiveMsgsOffset = 12;
// The header info at the start of a .jhr takes 1024 bytes, and the first message header follows
// it.
constexpr size_t kFirstHeader = 1024;

// An index entry has 8 bytes, the header's offset in the last four, and message #n has its entry
// at 8 * (n - 1). So 8 * 1 + 4 is the header offset of #2, and 8 * 4 is the entry of #5, which
// gets a copy of the one of #4. A node record has 901 bytes and starts with its Index, so the
// patch at 901 gives the second node the Index of the first. Cutting 200 bytes off the 531 of
// fidotest.jdt leaves the 331 that the message names.
const Damage kDamages[] = {
    {"ConfigOfTheWrongSize", [](const std::string& r) { Append(r + "pelmar.dat", "x"); },
     "pelmar.dat", "5283 bytes instead of one record of 5282", false},
    {"MsgBasesWithATornRecord", [](const std::string& r) { Append(r + "data/mbases.dat", std::string(20, 'x')); },
     "data/mbases.dat", "not a whole number of 640-byte records (20 bytes after the last whole one)", false},
    {"TwoNodesOfOneIndex", [](const std::string& r) { Patch(r + "data/echonode.dat", 901, Le32(1)); },
     "data/echonode.dat", "records 0 and 1 share the Index 1", false},
    {"IndexEntryPointingNowhere",
     [](const std::string& r) { Patch(r + kFidoJdx, 8 * 1 + 4, Le32(0x00100000)); },
     "msgbase/fidotest.jdx", "index entries of #2 point where no message header is", true},
    {"IndexEntryRepeatingAnother",
     [](const std::string& r) { Patch(r + kFidoJdx, 8 * 4, ReadFileBytes(r + kFidoJdx).substr(8 * 3, 8)); },
     "msgbase/fidotest.jdx", "index entries of #5 lead to headers that other entries lead to", true},
    {"ActiveCounterOff", [](const std::string& r) { Patch(r + kFidoJhr, kActiveMsgsOffset, Le32(9)); },
     "msgbase/fidotest.jhr", "counts 9 active messages; the index leads to 6 live ones", true,
     [](const std::string& r) {
       // Only the four bytes of the counter are compared, not the rest of the header info.
       EXPECT_EQ(ReadFileBytes(r + kFidoJhr).substr(kActiveMsgsOffset, 4), Le32(6));
     }},
    {"IndexMissing", [](const std::string& r) { fs::remove(r + kFidoJdx); },
     "msgbase/fidotest.jdx", "missing: the index of 6 live messages", true},
    {"SaveKilledBeforeItsIndexEntry", [](const std::string& r) { Cut(r + kFidoJdx, 8); },
     "msgbase/fidotest.jhr", "live messages #7 lie past the end of the index", true,
     [](const std::string& r) {
       // The problem is reported against the .jhr, but the mend is in the .jdx: cut to six
       // entries, 48 bytes, it must be back at seven, 56 bytes.
       EXPECT_EQ(ReadFileBytes(r + kFidoJdx).size(), 7u * 8);
       // The cut index led to five live messages only. With #7 back in it the old count of 6 is
       // right again, so the mend must not lower the counter to 5.
       EXPECT_EQ(ReadFileBytes(r + kFidoJhr).substr(kActiveMsgsOffset, 4), Le32(6));
     }},
    {"IndexWithATornEntry", [](const std::string& r) { Append(r + kFidoJdx, "abc"); },
     "msgbase/fidotest.jdx", "not a whole number of 8-byte index entries", true},
    {"TextsOutsideJdt", [](const std::string& r) { Cut(r + "msgbase/fidotest.jdt", 200); },
     "msgbase/fidotest.jdt", "lie outside .jdt (331 bytes)", false},
    {"SubfieldPastItsHeader",
     // The first subfield of #1 (its data length at +4) made longer than all of them.
     [](const std::string& r) { Patch(r + kFidoJhr, kFirstHeader + 76 + 4, Le32(500)); },
     "msgbase/fidotest.jhr", "subfields of #1 run past the end of their header", false},
    {"HeadersGoneTextsThere", [](const std::string& r) { fs::remove(r + "msgbase/netmail.jhr"); },
     "msgbase/netmail.jhr", "missing while the base's .jdt or .jdx is there", false},
    {"BaseFileInAnotherCase",
     [](const std::string& r) { fs::rename(r + "msgbase/linux.jdt", r + "msgbase/LINUX.JDT"); },
     "msgbase/linux.jdt", "not there in this spelling; found only as LINUX.JDT", false},
    {"TwoSpellingsOfOneFile",
     [](const std::string& r) { fs::copy_file(r + "msgbase/kelvo_support.jdx", r + "msgbase/Kelvo_Support.jdx"); },
     "msgbase/kelvo_support.jdx", "also there as Kelvo_Support.jdx", false},
    {"LinkToNoNode", [](const std::string& r) { Append(r + "msgbase/linux.lnk", Le32(99)); },
     "msgbase/linux.lnk", "links 99 names no node of echonode.dat", false},
    {"DfxShortOfItsDir", [](const std::string& r) { Cut(r + "data/sysutils.dfx", 8); },
     "data/sysutils.dfx", "out of step with .dir: 8 bytes for 2 entries", true},
    {"DfxValueOfAnotherName", [](const std::string& r) { Patch(r + "data/nodelist.dfx", 0, std::string(8, '\x11')); },
     "data/nodelist.dfx", "1 value differs from the names of .dir", true},
    {"DfxMissing", [](const std::string& r) { fs::remove(r + "data/utils.dfx"); },
     "data/utils.dfx", "missing: the name checksums of 2 entries", true},
    {"DescriptionsPastDes", [](const std::string& r) { Cut(r + "data/nodelist.des", 3); },
     "data/nodelist.des", "descriptions of nodelist.txt lie outside .des", false},
    {"DirWithATornEntry", [](const std::string& r) { Append(r + "data/utils.dir", std::string(7, 'x')); },
     "data/utils.dir", "not a whole number of 121-byte entries", false},
    {"InterruptedToss",
     [](const std::string& r) {
       TTossJournalRec rec{};
       std::memcpy(rec.Signature, "KTJ4", 4);
       rec.Packet = r + "inbound/1a2b3c4d.pkt";
       // The journal is the plain bytes of its records, so a single record is one interrupted
       // packet. The packet file it names is not created.
       WriteFileBytes(r + "data/echotoss.dat", std::string(reinterpret_cast<const char*>(&rec), sizeof rec));
     },
     "data/echotoss.dat", "the toss of 1 packet was interrupted", false},
    {"ForwardingJournalWithCommittedPackets",
     [](const std::string& r) {
       // One commit in slot 0: header, one record, save number and CRC.
       TForwardJournalHeader h{};
       std::memcpy(h.Signature, "KFJ2", 4);
       // Must agree with the number of records that follow the header. It is also the 1 in the
       // expected text.
       h.Count = 1;
       h.Seq = 4;
       TForwardPacketRec rec{};
       rec.Name = "0a1b2c3d.1";
       rec.Size = 58;
       std::string bytes = std::string(reinterpret_cast<const char*>(&h), sizeof h) +
                           std::string(reinterpret_cast<const char*>(&rec), sizeof rec);
       TForwardCommitEnd end{};
       end.Save = 7;
       // The CRC covers the header and the record but not the end block that carries it. Any
       // change to h or rec has to be made above, before bytes is built, or the CRC no longer
       // fits.
       end.Crc = JamCrc(bytes);
       WriteFileBytes(r + "data/echofwd.dat", bytes + std::string(reinterpret_cast<const char*>(&end), sizeof end));
     },
     "data/echofwd.dat", "an interrupted import committed 1 link packet that the next ImportEchoMail sends", false},
    {"ForwardingJournalDamaged",
     [](const std::string& r) { WriteFileBytes(r + "data/echofwd.dat", "KFJ2" + std::string(60, '\x07')); },
     "data/echofwd.dat", "is not a forwarding journal of this version, or is damaged (64 bytes)", false},
    {"InterruptedPostTextFiles",
     [](const std::string& r) { WriteFileBytes(r + "data/posttext.dat", "KPT1" + std::string(52, '\0')); },
     "data/posttext.dat", "PostTextFiles was interrupted with 1 post under way", false},
    {"LinkPacketsLeft",
     [](const std::string& r) { MakeDirs(r + "outlink/"); WriteFileBytes(r + "outlink/0a1b2c3d.1", "x"); },
     "outlink/", "1 link packet waits from an interrupted import", false},
    {"BundleUnpackedNotTossed", [](const std::string& r) { MakeDirs(r + "inbundle/0000fc1a.su0/"); },
     "inbundle/", "1 bundle unpacked by an interrupted import", false},
    {"DamagedJournalSetAside", [](const std::string& r) { WriteFileBytes(r + "data/echotoss.bad", "x"); },
     "data/echotoss.bad", "a damaged echotoss.dat set aside", false},
    {"MailHeldForABusyNode",
     [](const std::string& r) { MakeDirs(r + "outhold/"); WriteFileBytes(r + "outhold/0a1b2c3d.2", "x"); },
     "outhold/", "1 packet waits for nodes that were busy", false},
    {"SendJobLeft", [](const std::string& r) { MakeDirs(r + "outsend/0a1b2c3d.1/"); },
     "outsend/", "1 packet is half way into the outbound", false},
    {"PackCommittedNotFinished", [](const std::string& r) { WriteFileBytes(r + "msgbase/fidotest.commit", ""); },
     "msgbase/fidotest.commit", "stopped while it wrote its new files into the base's own files", false},
    {"ListingPackCommittedNotFinished", [](const std::string& r) { WriteFileBytes(r + "data/utils.lst.commit", ""); },
     "data/utils.lst.commit", "the next run finishes the renames", false},
    // The making of a base stopped after its other files, before or while
    // its header info was written (the sample's local base has no files).
    {"BaseMadeHalfWayWithoutHeaderFile",
     [](const std::string& r) {
       // No .jhr is made here. The netmail row above lacks its .jhr too but expects other words,
       // so the check has to tell a base never finished from one that lost its headers.
       for (const char* ext : {".jlr", ".jdt", ".jdx"}) WriteFileBytes(r + "msgbase/local" + ext, "");
     },
     "msgbase/local.jhr", "the making of the base stopped before its header info was written", false},
    {"BaseMadeHalfWayWithAnEmptyHeaderFile",
     [](const std::string& r) {
       // The .jhr is now there but has no bytes. It must be reported just like the missing one.
       for (const char* ext : {".jlr", ".jdt", ".jdx", ".jhr"}) WriteFileBytes(r + "msgbase/local" + ext, "");
     },
     "msgbase/local.jhr", "the making of the base stopped before its header info was written", false},
    {"ListingStagedWithoutCommit", [](const std::string& r) { WriteFileBytes(r + "data/utils.dir.new", ""); },
     "data/utils.dir.new", "stopped before its commit", false},
    {"ScratchFilesLeft", [](const std::string& r) { MakeDirs(r + "temputil/"); WriteFileBytes(r + "temputil/msgbuf.tmp", "x"); },
     "temputil/", "1 file is left in the scratch directory", false},
};

// gtest finds this function through the namespace of Damage, so it has to stay beside the struct.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

// Joins the Check helper with one row of the table as parameter. gtest makes a new fixture object
// for each row.
class DamageTest : public CheckTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamageTest, IsNamedAndMendedWhenItCanBe) {
  const Damage& d = GetParam();
  const std::string damaged = root_ + d.file;
  // Taken before the damage, as this is what a mend is compared with. A file that the damage
  // itself creates has no earlier bytes and gives an empty string.
  const std::string before = fs::exists(damaged) ? ReadFileBytes(damaged) : "";
  d.apply(root_);
  // Taken after the damage, so that only changes made by the check itself show up in the
  // comparison.
  auto files = Snapshot(root_);

  std::string out;
  EXPECT_EQ(Check("", &out), 1) << out;
  // The line break and the blank pin the whole name at the start of a row: data/utils.dir does not
  // match the row of data/utils.dir.new.
  size_t row = out.find("\n" + std::string(d.file) + " ");
  ASSERT_NE(row, std::string::npos) << out;
  EXPECT_NE(out.find(d.text, row), std::string::npos) << out;
  // The offer to mend must stand in the same row, so its position is compared with the end of that
  // line. The search for the end starts at row + 1 because row is itself a line break. If "mends
  // it" is not found, npos is less than no position and the comparison gives false, as a row that
  // cannot be mended needs.
  EXPECT_EQ(out.find("mends it", row) < out.find('\n', row + 1), d.mendable) << out;
  EXPECT_TRUE(Snapshot(root_) == files) << "a check without --fix changed a file";

  if (!d.mendable) {
    // With --fix such a problem must still give 1 and still be named, so that it never passes for
    // mended.
    EXPECT_EQ(Check("--fix", &out), 1) << out;
    EXPECT_NE(out.find(d.text), std::string::npos) << out;
    return;
  }
  // Here 0 means that the problem was found and mended in the same run.
  EXPECT_EQ(Check("--fix", &out), 0) << out;
  EXPECT_NE(out.find("[mended: "), std::string::npos) << out;
  if (d.mended) {
    d.mended(root_);
  } else {
    EXPECT_EQ(ReadFileBytes(damaged), before) << d.file << " is not as it was";
  }
  // Checks again without --fix, to show that the mend is on disk and has not brought a new problem
  // with it.
  EXPECT_EQ(Check("", &out), 0) << out;
}

// The row's name replaces the running number, so a failure reads
// DamageTest.IsNamedAndMendedWhenItCanBe/ActiveCounterOff and one row can be run alone.
INSTANTIATE_TEST_SUITE_P(Rows, DamageTest, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvo::test
