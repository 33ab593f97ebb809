/*
 * Runs TIniReader on small files written for the purpose and compares what lookups by section and
 * key return. A lookup that finds nothing gives back the default passed with the call, so a
 * default that differs from the stored value shows which of the two came back. Normally a read
 * searches from the top of the file. After SetSequential(true) the reader keeps its position
 * between calls, and the order of the reads then decides their results.
 */
#include "runner/ini_reader.h"

#include <gtest/gtest.h>

#include <random>

#include "support/test_env.h"

namespace kelvo {
namespace {

class IniReaderTest : public ::testing::Test {
 protected:
  // The file name is fixed, so a second call within one test replaces the first text. The caller
  // owns the reader; as a local of the test body it is gone before dir_ is destroyed.
  std::unique_ptr<TIniReader> Open(const std::string& text) {
    std::string name = dir_ / "kelvo.ini";
    test::WriteFileBytes(name, text);
    auto ini = std::make_unique<TIniReader>(name);
    EXPECT_TRUE(ini->Opened());
    return ini;
  }
  test::TempDir dir_;
};

// The order of these lines matters. logfile stands before log so that a prefix match can be seen,
// and nodefile returns under [Later] to show that a search stops at the next header.
const char kSample[] =
    "; Kelvo settings\r\n"
    "[General]   ; the main switches\r\n"
    "logfile=kelvo.log\r\n"
    "  loglevel  =  3  \r\n"
    "log=short\r\n"
    "maxlogsize=abc\r\n"
    "empty=\r\n"
    "quoted = \"a ; b\"  \r\n"
    "tabkey\t= tab before\r\n"
    "tabval=\tafter\r\n"
    "Mixed=Value With  Spaces\r\n"
    "   ; indented comment = 1\r\n"
    "[mergenodelists]\r\n"
    "nodefile=one\r\n"
    "nodefile = two\r\n"
    "\r\n"
    "nodefile=three\r\n"
    "[Later]\r\n"
    "onlylater=yes\r\n"
    "nodefile=other section\r\n";

// Section and key match in either case, and spaces around the value are dropped, but a tab after
// the equals sign and the quotes stay. A semicolon inside a value is kept, as quoted shows, while
// an indented line that starts with one cannot be found as a key.
TEST_F(IniReaderTest, ReadStringLookups) {
  auto ini = Open(kSample);
  struct {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"General", "loglevel", "3"},
      {"GENERAL", "LOGLEVEL", "3"},
      {"general", "logfile", "kelvo.log"},
      {"General", "log", "kelvo.log"},  // keys match by prefix: the first line wins
      {"General", "empty", ""},         // present but empty: not the default
      {"General", "quoted", "\"a ; b\""},
      {"General", "tabkey", "tab before"},
      {"General", "tabval", "\tafter"},
      {"General", "mixed", "Value With  Spaces"},
      {"General", "; indented", "(default)"},
      {"General", "nodefile", "(default)"},  // only in a later section
      {"MergeNodeLists", "nodefile", "one"},
      {"MergeNodeLists", "onlylater", "(default)"},
      {"Later", "onlylater", "yes"},
      {"Missing", "loglevel", "(default)"},
      {"General", "nokey", "(default)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(ini->ReadString(c.section, c.key, "(default)"), c.expected);
  }
}

TEST_F(IniReaderTest, NumbersAndBooleans) {
  auto ini = Open(
      "[General]\n"
      "loglevel = 3\n"
      "maxlogsize=abc\n"
      "logtype=7\n"
      "negtype=-1\n"
      "big=99999999999\n"
      "plus=+12\n"
      "t1=true\nt2=1\nt3=TRUE \nf1=yes\nf2=on\nf3=2\nf4=\nf5=TRUEISH\nf6=false\n");
  EXPECT_EQ(ini->ReadInteger("General", "loglevel", 9), 3);
  // A value that is present but is no number gives 0; the default of 500 is for an absent key.
  EXPECT_EQ(ini->ReadInteger("General", "maxlogsize", 500), 0);
  EXPECT_EQ(ini->ReadInteger("General", "missing", 500), 500);
  EXPECT_EQ(ini->ReadInteger("General", "missing", -42), -42);
  EXPECT_EQ(ini->ReadInteger("General", "big", 5), 0);  // does not fit 32 bits
  EXPECT_EQ(ini->ReadInteger("General", "plus", 5), 12);
  // Values outside 0 to 2 move to the nearer bound: 7 becomes 2 and -1 becomes 0.
  EXPECT_EQ(ini->ReadIntegerRange("General", "logtype", 1, 0, 2), 2);
  EXPECT_EQ(ini->ReadIntegerRange("General", "negtype", 1, 0, 2), 0);
  EXPECT_EQ(ini->ReadIntegerRange("General", "missing", 1, 0, 2), 1);
  for (const char* key : {"t1", "t2", "t3"}) EXPECT_TRUE(ini->ReadBoolean("General", key, false)) << key;
  // The default is the opposite of the expected answer, so a fall back to it would fail the test.
  // Even the empty f4 and f5, which merely begins with true, count as present and read as false.
  for (const char* key : {"f1", "f2", "f3", "f4", "f5", "f6"}) {
    EXPECT_FALSE(ini->ReadBoolean("General", key, true)) << key;
  }
  EXPECT_TRUE(ini->ReadBoolean("General", "missing", true));
  EXPECT_FALSE(ini->ReadBoolean("General", "missing", false));
}

TEST_F(IniReaderTest, SequentialReadsWalkTheLines) {
  auto ini = Open(kSample);
  ini->SetSequential(true);
  // A read resumes after the line returned last. The blank line before three is passed over and
  // does not end the section.
  EXPECT_EQ(ini->ReadString("MergeNodeLists", "nodefile", "-"), "one");
  EXPECT_EQ(ini->ReadString("MergeNodeLists", "nodefile", "-"), "two");
  EXPECT_EQ(ini->ReadString("MergeNodeLists", "nodefile", "-"), "three");
  EXPECT_EQ(ini->ReadString("MergeNodeLists", "nodefile", "-"), "-");
  // The section is over: further reads never take the next section's line.
  EXPECT_EQ(ini->ReadString("MergeNodeLists", "nodefile", "-"), "-");
  EXPECT_EQ(ini->ReadString("MergeNodeLists", "nodefile", "-"), "-");

  // Switching it on again rewinds, so the list can be walked twice.
  ini->SetSequential(true);
  EXPECT_EQ(ini->ReadString("MergeNodeLists", "nodefile", "-"), "one");
  // Another section is searched forward only.
  EXPECT_EQ(ini->ReadString("Later", "onlylater", "-"), "yes");
  // [General] lies behind the position left by the read from [Later], so its key stays out of
  // reach until sequential mode is off.
  EXPECT_EQ(ini->ReadString("General", "loglevel", "-"), "-");

  ini->SetSequential(false);
  EXPECT_EQ(ini->ReadString("General", "loglevel", "-"), "3");
  EXPECT_EQ(ini->ReadString("MergeNodeLists", "nodefile", "-"), "one");
  EXPECT_EQ(ini->ReadString("MergeNodeLists", "nodefile", "-"), "one");
}

TEST_F(IniReaderTest, SequentialReadOfLastSectionEndsAtTheEndOfTheFile) {
  auto ini = Open("[A]\nk=1\nk=2");  // no line end after the last line
  ini->SetSequential(true);
  // The end of the file closes this section in place of a header. The repeated last read shows
  // that the reader does not start over.
  EXPECT_EQ(ini->ReadString("A", "k", "-"), "1");
  EXPECT_EQ(ini->ReadString("A", "k", "-"), "2");
  EXPECT_EQ(ini->ReadString("A", "k", "-"), "-");
  EXPECT_EQ(ini->ReadString("A", "k", "-"), "-");
}

TEST_F(IniReaderTest, LineEndsAndLongLines) {
  std::string long_value(300, 'v');
  std::string text = "[A]\rcr=only\r" "[B]\nlf=only\n" "[C]\r\ncrlf=both\r\n";
  text += "[D]\n" + std::string(255, 'x') + "[E]\n";  // header past 255 characters: not seen
  text += "long=" + long_value + "\n";
  text += "after=1\n";
  text += "[E]\nkey=e\n";
  auto ini = Open(text);
  EXPECT_EQ(ini->ReadString("A", "cr", "-"), "only");
  EXPECT_EQ(ini->ReadString("B", "lf", "-"), "only");
  EXPECT_EQ(ini->ReadString("C", "crlf", "-"), "both");
  // Were the [E] behind the 255 x characters taken as a header, this key would belong to E and the
  // lookup in D would give the default.
  EXPECT_EQ(ini->ReadString("D", "long", "-"), std::string(250, 'v'));  // 255 - "long="
  EXPECT_EQ(ini->ReadString("D", "after", "-"), "1");
  EXPECT_EQ(ini->ReadString("E", "key", "-"), "e");
}

TEST_F(IniReaderTest, MissingFileGivesDefaults) {
  // Built directly, because Open expects the file to open.
  TIniReader ini(dir_ / "absent.ini");
  EXPECT_FALSE(ini.Opened());
  EXPECT_EQ(ini.ReadString("General", "x", "def"), "def");
  EXPECT_EQ(ini.ReadInteger("General", "x", 7), 7);
  ini.SetSequential(true);
  EXPECT_TRUE(ini.ReadBoolean("General", "x", true));
}

TEST_F(IniReaderTest, BinaryBytesAndHugeLinesAreHarmless) {
  std::mt19937 rng(1);
  std::string junk;
  const char alphabet[] = "[]=;\r\n \tAk\0\x1a\xff";
  // The fixed seed gives the same junk on every run. Taking 1 from sizeof leaves out the closing
  // zero byte but keeps the one inside the alphabet, which strlen would have stopped at.
  for (int i = 0; i < 200000; ++i) junk += alphabet[rng() % (sizeof alphabet - 1)];
  // The literal is split because a hex escape takes in every hex digit that follows, and the e of
  // ey is one. The lookup of key must succeed despite the two control bytes in the name.
  std::string text = junk + "\n[Real]\nk\x01\x02" "ey=found\n" + std::string(1 << 20, 'z');
  auto ini = Open(text);
  EXPECT_EQ(ini->ReadString("Real", "key", "-"), "found");
  ini->SetSequential(true);
  // The results do not matter here, as the junk decides them; the reads just have to return. The
  // rewind that follows makes [Real] reachable again.
  for (int i = 0; i < 100; ++i) ini->ReadString("A", "", "-");
  ini->SetSequential(true);
  EXPECT_EQ(ini->ReadString("Real", "key", "-"), "found");
  EXPECT_EQ(ini->ReadString("Real", "key", "-"), "-");

  auto huge = Open(std::string(3 << 20, '\0'));
  EXPECT_EQ(huge->ReadString("A", "b", "-"), "-");
}

}  // namespace
}  // namespace kelvo
