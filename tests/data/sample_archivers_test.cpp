// The archivers of the sample tree's archive.dat, run for real: what they
// pack comes back byte for byte, names with shell characters included.
#include <random>

#include "common/paths.h"
#include "common/strings.h"
#include "data/archive.h"
#include "data/archiver.h"
#include "data_fixture.h"
#include "support/archive_bytes.h"

namespace kelvo::test {
namespace {

// The fixed seed gives the same bytes on every run, since the standard defines mt19937's output
// exactly; the cast keeps the low eight bits of each number.
std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// Each test gets its own sample tree under dir_, made by running kelvo-data, and loads that tree's
// pelmar.dat into the global Config. The global outlives the test, so SetUp saves it first and
// TearDown puts it back.
class SampleArchiversTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Config;
    std::string output;
    ASSERT_EQ(RunShell(BinDir() + "kelvo-data init " + dir_.Path() + "bbs", &output), 0) << output;
    ASSERT_EQ(ReadSystemConfigFile(dir_ / "bbs/pelmar.dat", Config), 0);
    MakeDirs(dir_ / "src");
  }
  void TearDown() override { Config = saved_; }

  // A fresh, empty directory to unpack into.
  std::string NewDir(const std::string& name) {
    MakeDirs(dir_ / name);
    return dir_ / (name + "/");
  }
  // Two of the packed file names hold the text "touch x"; a shell that expanded one would leave a
  // file x in its working directory, which may be dir_ or the current directory.
  bool Pwned() { return FileExist(dir_ / "x") || FileExist(DirSlash(CurrentEnv()->GetCurrentDir()) + "x"); }

  TempDir dir_;
  TSystemConfigRec saved_;
};

TEST_F(SampleArchiversTest, PackAndUnpackGiveTheSameBytes) {
  const Members files = {{"0000abcd.pkt", RandomBytes(200000, 1)},
                         {"a b'$(touch x).pkt", RandomBytes(3000, 2)},
                         {"`touch x`;.pkt", "tiny"}};
  for (const auto& [name, data] : files) WriteFileBytes(dir_ / "src/" + name, data);
  for (const char* type : {"ZIP", "7Z", "ARJ"}) {
    std::string bundle = dir_ / (std::string("bundle-") + type + ".su0");
    for (const auto& [name, data] : files) {
      // One call packs one file, so the second and third calls must add to the bundle, not replace
      // it; otherwise fewer than three files would come out below.
      EXPECT_NE(RunArchiver(dir_.Path(), bundle, type, dir_ / "src/" + name, adPack), "") << type;
    }
    std::string out = NewDir(std::string("out-") + type);
    EXPECT_NE(RunArchiver(out, bundle, type, "*.pkt", adUnpack), "") << type;
    EXPECT_EQ(ListDirectory(out).size(), files.size()) << type;
    for (const auto& [name, data] : files) {
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing 200000 bytes of binary.
      EXPECT_TRUE(ReadFileBytes(out + name) == data) << type << " " << name;
    }
  }
  EXPECT_FALSE(Pwned());
}

TEST_F(SampleArchiversTest, DescriptionMemberIsFoundWhateverItsCase) {
  WriteFileBytes(dir_ / "src/FILE_ID.DIZ", "A description\r\n");
  WriteFileBytes(dir_ / "src/other.txt", "other");
  for (const char* type : {"ZIP", "7Z"}) {
    std::string archive = dir_ / (std::string("upload.") + LowerCase(type));
    // Packed under an upper-case name and asked for in lower case below. The result is not checked
    // here, as a failed pack shows up as a missing member after unpacking.
    RunArchiver(dir_.Path(), archive, "", dir_ / "src/FILE_ID.DIZ", adPack);
    RunArchiver(dir_.Path(), archive, "", dir_ / "src/other.txt", adPack);
    std::string out = NewDir(std::string("diz-") + type);
    EXPECT_NE(RunArchiver(out, archive, "", "file_id.diz", adUnpack), "");
    auto found = ListDirectory(out);
    // Exactly one file means that other.txt stayed packed; the assertion also guards found[0].
    ASSERT_EQ(found.size(), 1u) << type;
    EXPECT_TRUE(SameText(found[0].name, "file_id.diz")) << type;
  }
}

TEST_F(SampleArchiversTest, LzhAndRarUnpackOnly) {
  const Members members = {{"FILE_ID.DIZ", "about it"}, {"two words.pkt", RandomBytes(5000, 3)}};
  WriteFileBytes(dir_ / "in.lzh", MakeLzh(members));
  WriteFileBytes(dir_ / "in.rar", MakeRar(members));
  // An empty result is how RunArchiver reports that it did not pack.
  EXPECT_EQ(RunArchiver(dir_.Path(), dir_ / "new.lzh", "", dir_ / "in.rar", adPack), "");
  EXPECT_EQ(RunArchiver(dir_.Path(), dir_ / "new.rar", "", dir_ / "in.rar", adPack), "");
  EXPECT_FALSE(FileExist(dir_ / "new.lzh") || FileExist(dir_ / "new.rar"));

  std::string lzh = NewDir("lzh");
  EXPECT_NE(RunArchiver(lzh, dir_ / "in.lzh", "", "*.pkt", adUnpack), "");
  // FILE_ID.DIZ does not match the pattern, so one of the two members comes out.
  EXPECT_EQ(ListDirectory(lzh).size(), 1u);
  EXPECT_TRUE(ReadFileBytes(lzh + "two words.pkt") == members[1].second);

  // unrar-free matches no wildcards: its entry extracts every member.
  std::string rar = NewDir("rar");
  EXPECT_NE(RunArchiver(rar, dir_ / "in.rar", "", "*.pkt", adUnpack), "");
  EXPECT_TRUE(ReadFileBytes(rar + "two words.pkt") == members[1].second);
  EXPECT_EQ(ReadFileBytes(rar + "FILE_ID.DIZ"), "about it");
}

}  // namespace
}  // namespace kelvo::test
