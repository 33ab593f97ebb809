#include "data/file_base.h"

#include <memory>
#include <string>
#include <utility>

#include "common/file_access.h"

#include "data/data_files.h"
#include "common/paths.h"
#include "data/file_list.h"
#include "data/record_file.h"
#include "data_fixture.h"
#include "platform/env_wrapper.h"
#include "support/fault_env.h"

namespace kelvo::test {
namespace {

TFileBaseRec FBase(uint16_t index, const std::string& file_name, const std::string& tag = "") {
  TFileBaseRec r{};
  r.Index = index;
  r.FileName = file_name;
  r.EchoTag = tag;
  return r;
}

using FileBaseTest = DataDirTest;

// The CRCs are zlib's CRC-32 of the upper-cased names.
TEST(ListedFileNameTest, LongNamesKeepTheirStartAndExtensionBehindTheirCrc) {
  std::string ff;
  for (int i = 0; i < 40; ++i) ff += "\xd1\x84";  // Cyrillic letters in UTF-8
  struct {
    std::string name, listed;
  } cases[] = {
      {std::string(66, 'a') + ".zip", std::string(66, 'a') + ".zip"},
      {std::string(67, 'a') + ".zip", std::string(57, 'a') + "~21c53437.zip"},
      // Not cut inside a letter: 28 letters of 2 bytes, not 28 and a half.
      {ff + ".txt", ff.substr(0, 56) + "~86b16dae.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ListedFileName(c.name), c.listed) << c.name;
    EXPECT_LE(ListedFileName(c.name).size(), 70u);
  }
}

TEST(FileNameCrcTest, CheckValueCaseAndEmptyName) {
  EXPECT_EQ(FileNameCrc("123456789"), 0xCAA717168609F281ull);
  EXPECT_EQ(FileNameCrc("readme.txt"), FileNameCrc("README.TXT"));
  EXPECT_NE(FileNameCrc("readme.txt"), FileNameCrc("readme.txu"));
  EXPECT_EQ(FileNameCrc(""), DfxEmpty);
  // Only a-z change case: bytes above 127 are taken as they are.
  EXPECT_NE(FileNameCrc("\xe4.zip"), FileNameCrc("\xc4.zip"));
}

TEST_F(FileBaseTest, DupeCheckInOneBaseAndInAll) {
  TFileBaseRec a = FBase(0, "a"), b = FBase(1, "b"), c = FBase(2, "c");  // c has no .dfx
  WriteRecords(kFileBasesFile, std::vector{a, b, c});
  ASSERT_TRUE(WriteDfxEntry(a, -1, "one.zip"));
  ASSERT_TRUE(WriteDfxEntry(b, -1, "two.zip"));
  ASSERT_TRUE(WriteDfxEntry(b, -1, "three.zip"));

  EXPECT_TRUE(IsDupeFile(a, "ONE.ZIP", false));
  EXPECT_FALSE(IsDupeFile(a, "two.zip", false));
  EXPECT_TRUE(IsDupeFile(a, "two.zip", true));    // the given base is not used then
  EXPECT_TRUE(IsDupeFile(c, "three.zip", true));
  EXPECT_FALSE(IsDupeFile(c, "one.zip", false));  // no .dfx: no duplicates
  EXPECT_FALSE(IsDupeFile(a, "", false));         // no deleted entry yet

  ASSERT_TRUE(WriteDfxEntry(b, 0, ""));  // two.zip deleted
  EXPECT_FALSE(IsDupeFile(a, "two.zip", true));
  EXPECT_TRUE(IsDupeFile(b, "three.zip", false));
  EXPECT_TRUE(IsDupeFile(b, "", false));  // the empty name equals a deleted slot
  EXPECT_EQ(ReadRecords<uint64_t>("b.dfx"), (std::vector<uint64_t>{DfxEmpty, FileNameCrc("three.zip")}));
}

TEST_F(FileBaseTest, LookupsAndNextIndex) {
  EXPECT_EQ(NextFileBaseIndex(), 0);
  TFileBaseRec out = FBase(77, "untouched");
  EXPECT_FALSE(FindFileBaseByTag("X", out));  // no fbases.dat
  EXPECT_FALSE(FileBaseFileExists("a"));

  WriteRecords(kFileBasesFile, std::vector{FBase(0, "Nodelist"), FBase(1, "lower", "fidonews"),
                                           FBase(3, "Hatch", "HATCH")});
  EXPECT_EQ(NextFileBaseIndex(), 4);
  EXPECT_FALSE(FindFileBaseByTag("fidonews", out));
  EXPECT_TRUE(FindFileBaseByTag("FIDONEWS", out));
  EXPECT_EQ(+out.Index, 1);
  out = FBase(77, "untouched");
  EXPECT_FALSE(FindFileBaseByTag("", out));  // the untagged base is no file echo
  EXPECT_EQ(+out.Index, 77);
  EXPECT_TRUE(FileBaseFileExists("NODELIST"));
  EXPECT_FALSE(FileBaseFileExists("nodelist2"));

  TFileBaseRec appended = FBase(4, "new", "NEW");
  ASSERT_TRUE(AppendFileBase(appended));
  EXPECT_EQ(NextFileBaseIndex(), 5);
  EXPECT_TRUE(FindFileBaseByTag("NEW", out));
  EXPECT_EQ(+out.Created, 0u);  // the creator stamps it, if at all
}

TEST_F(FileBaseTest, AddAndDeleteListedFilesKeepTheThreeFilesInStep) {
  TFileBaseRec base = FBase(0, "utils");
  base.Path = dir_.Path() + "files/";
  MakeDirs(dir_ / "files");
  WriteFileBytes(dir_ / "files/tool.zip", "zip");

  TFileListRec first{};
  first.FileName = "tool.zip";
  first.Size = 3;
  ASSERT_TRUE(AddFileToBase(base, first, {"A tool", "|09second line"}));
  TFileListRec second{};
  second.FileName = "bare.txt";
  ASSERT_TRUE(AddFileToBase(base, second, {}));
  TFileListRec third{};
  third.FileName = "more.zip";
  ASSERT_TRUE(AddFileToBase(base, third, {std::string(300, 'x')}));

  auto dir = ReadRecords<TFileListRec>("utils.dir");
  ASSERT_EQ(dir.size(), 3u);
  EXPECT_EQ(+dir[0].DescPtr, 0u);
  EXPECT_EQ(dir[0].DescLines, 2);
  EXPECT_EQ(dir[1].DescLines, 0);
  EXPECT_EQ(+dir[2].DescPtr, 1u + 6 + 1 + 14);
  std::vector<std::string> lines;
  ASSERT_TRUE(ReadDescLines(FileBaseListName(base, ".des"), dir[0].DescPtr, dir[0].DescLines, &lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"A tool", "|09second line"}));
  ASSERT_TRUE(ReadDescLines(FileBaseListName(base, ".des"), dir[2].DescPtr, 1, &lines));
  EXPECT_EQ(lines, std::vector<std::string>{std::string(255, 'x')});
  // A pointer past the end reads what is whole and says so.
  EXPECT_FALSE(ReadDescLines(FileBaseListName(base, ".des"), dir[0].DescPtr, 4, &lines));
  EXPECT_EQ(lines.size(), 3u);
  EXPECT_EQ(ReadRecords<uint64_t>("utils.dfx"),
            (std::vector<uint64_t>{FileNameCrc("tool.zip"), FileNameCrc("bare.txt"),
                                   FileNameCrc("more.zip")}));

  // An entry listed as deleted gets the empty value, as a deletion gives.
  TFileListRec gone{};
  gone.FileName = "gone.zip";
  gone.Flags = flfDeleted;
  ASSERT_TRUE(AddFileToBase(base, gone, {"deleted"}));
  EXPECT_EQ(ReadRecords<uint64_t>("utils.dfx").back(), DfxEmpty);
  EXPECT_FALSE(IsDupeFile(base, "GONE.ZIP", false));

  ASSERT_TRUE(DeleteListedFile(base, 0, dir[0]));
  dir = ReadRecords<TFileListRec>("utils.dir");
  EXPECT_EQ(dir[0].Flags & flfDeleted, flfDeleted);
  EXPECT_EQ(dir[0].FileName.Str(), "tool.zip");
  EXPECT_FALSE(FileExist(dir_ / "files/tool.zip"));
  EXPECT_EQ(ReadRecords<uint64_t>("utils.dfx")[0], DfxEmpty);
  EXPECT_FALSE(IsDupeFile(base, "tool.zip", false));
  EXPECT_TRUE(IsDupeFile(base, "MORE.ZIP", false));
}

// An add that stopped between its ".dir" entry and its ".dfx" value (a
// crash): the entry still counts as a duplicate, and the next add's value
// goes to its own slot with the missing one filled in before it.
TEST_F(FileBaseTest, AnEntryWithoutItsDfxValueIsStillADuplicate) {
  TFileBaseRec base = FBase(0, "utils");
  TFileListRec entry{};
  entry.FileName = "first.zip";
  ASSERT_TRUE(AddFileToBase(base, entry, {}));
  entry.FileName = "cut.zip";
  ASSERT_TRUE(AppendRecord(FileBaseListName(base, ".dir"), &entry, sizeof entry));
  entry.FileName = "gone.zip";
  entry.Flags = flfDeleted;
  ASSERT_TRUE(AppendRecord(FileBaseListName(base, ".dir"), &entry, sizeof entry));
  EXPECT_TRUE(IsDupeFile(base, "CUT.ZIP", false));
  EXPECT_FALSE(IsDupeFile(base, "gone.zip", false));

  entry.FileName = "next.zip";
  entry.Flags = 0;
  ASSERT_TRUE(AddFileToBase(base, entry, {}));
  EXPECT_EQ(ReadRecords<uint64_t>("utils.dfx"),
            (std::vector<uint64_t>{FileNameCrc("first.zip"), FileNameCrc("cut.zip"), DfxEmpty,
                                   FileNameCrc("next.zip")}));
  // The first entry of a new listing has its ".dfx" there before it.
  TFileBaseRec fresh = FBase(1, "fresh");
  ASSERT_TRUE(MakeDfx(fresh));
  ASSERT_TRUE(AppendRecord(FileBaseListName(fresh, ".dir"), &entry, sizeof entry));
  EXPECT_TRUE(IsDupeFile(fresh, "next.zip", false));
}

// A ".dir" entry of one description line at desc_ptr, as bytes.
std::string ListingEntry(const std::string& name, uint32_t desc_ptr) {
  TFileListRec e{};
  e.FileName = name;
  e.DescPtr = desc_ptr;
  e.DescLines = 1;
  return std::string(reinterpret_cast<const char*>(&e), sizeof e);
}

// What an append that was cut off (a full disk, a crash) left at the end of
// a listing is cut back before the next add, so that the add lands at the
// place of a whole entry. The listing: A and B, whole, with their lines
// "one" and "two" in ".des".
TEST_F(FileBaseTest, ATornListingTailIsCutBackBeforeTheNextAdd) {
  TFileBaseRec base = FBase(0, "t");
  auto entry = ListingEntry;
  auto value = [](const std::string& name) {
    const uint64_t v = FileNameCrc(name);
    return std::string(reinterpret_cast<const char*>(&v), 8);
  };
  const std::string dir = entry("A", 0) + entry("B", 4);
  const std::string des = "\x03one\x03two";
  const std::string dfx = value("A") + value("B");
  struct Case {
    const char* what;
    std::string dir, des, dfx;  // as the cut-off append left them
    std::string want_des;       // ".dir" and ".dfx" end as dir and dfx
  } cases[] = {
      {"half an entry, its lines before it", dir + entry("C", 8).substr(0, 60),
       des + "\x05three", dfx, des},
      {"half an entry, no lines", dir + entry("C", 8).substr(0, 1), des, dfx, des},
      {"a value past the last entry", dir, des, dfx + value("C"), des},
      {"half a value", dir, des, dfx + value("C").substr(0, 3), des},
      {"lines without their entry", dir, des + "\x05three", dfx, des + "\x05three"},
      {"a value short of its entry", dir, des, value("A"), des},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(dir_ / "t.dir", c.dir);
    WriteFileBytes(dir_ / "t.des", c.des);
    WriteFileBytes(dir_ / "t.dfx", c.dfx);
    ASSERT_TRUE(MendListingTail(base));
    EXPECT_EQ(ReadFileBytes(dir_ / "t.dir"), dir);
    EXPECT_EQ(ReadFileBytes(dir_ / "t.des"), c.want_des);
    EXPECT_EQ(ReadFileBytes(dir_ / "t.dfx"), c.dfx.size() < dfx.size() ? c.dfx : dfx);

    TFileListRec d{};
    d.FileName = "D";
    ASSERT_TRUE(AddFileToBase(base, d, {"four"}));
    EXPECT_EQ(ReadFileBytes(dir_ / "t.dir").substr(2 * sizeof d), entry("D", c.want_des.size()));
    EXPECT_EQ(ReadFileBytes(dir_ / "t.dfx").substr(16), value("D"));
  }
}

// Another program holds files whose names contain match for the whole wait
// of the first open of one (every retry of it fails as locked), then lets
// go. Retries do not wait.
class HeldForOneOpen : public EnvWrapper {
 public:
  explicit HeldForOneOpen(std::string match) : EnvWrapper(Env::Default()), match_(std::move(match)) {}
  int OpenFile(const std::string& name, const OpenOptions& options,
               std::unique_ptr<File>* file) override {
    if (held_ < FileRetries && name.find(match_) != std::string::npos) {
      ++held_;
      return kIoLocked;
    }
    return EnvWrapper::OpenFile(name, options, file);
  }
  void SleepMillis(int) override {}

 private:
  std::string match_;
  int held_ = 0;
};

// A torn ".dir" tail is mended only where the ".des" lines of the last
// whole entry can be read: while another program holds ".des", the mend
// (and so the add) is refused and nothing is cut. (The end of the lines was
// once taken for their start, and B's description was cut off.)
TEST_F(FileBaseTest, ATornTailIsNotMendedWhileTheDescriptionsCannotBeRead) {
  TFileBaseRec base = FBase(0, "t");
  const std::string dir = ListingEntry("A", 0) + ListingEntry("B", 4);
  const std::string des = "\x03one\x03two";
  WriteFileBytes(dir_ / "t.dir", dir + ListingEntry("C", 8).substr(0, 60));
  WriteFileBytes(dir_ / "t.des", des + "\x05three");
  {
    HeldForOneOpen held("t.des");
    ScopedEnv use(&held);
    TFileListRec d{};
    d.FileName = "D";
    TListingStep failed = TListingStep::kDes;
    EXPECT_FALSE(AddFileToBase(base, d, {"four"}, &failed));
    EXPECT_EQ(failed, TListingStep::kDir);
  }
  EXPECT_EQ(ReadFileBytes(dir_ / "t.des"), des + "\x05three");
  EXPECT_EQ(ReadFileBytes(dir_ / "t.dir").size(), 2 * sizeof(TFileListRec) + 60);
  // Once it can be read, the torn tail goes.
  ASSERT_TRUE(MendListingTail(base));
  EXPECT_EQ(ReadFileBytes(dir_ / "t.dir"), dir);
  EXPECT_EQ(ReadFileBytes(dir_ / "t.des"), des);
}

}  // namespace
}  // namespace kelvo::test
