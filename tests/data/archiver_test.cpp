/*
 * Checks the way from an archiver table entry to a finished shell command. BuildArchiverCommand is
 * compared as plain text, while RunArchiver picks an entry from a table written into the data
 * directory, fills in its template and runs it. RunArchiver returns the command line it built, or
 * an empty string where it ran nothing, so the tests can tell a refusal from a run. Hostile file
 * names are then followed through a real shell, and ShellExec is checked alone for exit codes,
 * start directory and logging.
 */
#include "data/archiver.h"

#include "common/paths.h"
#include "data/archive.h"
#include "data/data_files.h"
#include "data_fixture.h"
#include "runner/globals.h"
#include "runner/log_roller.h"

namespace kelvo::test {
namespace {

// The record starts zeroed, so fields not set here hold zero. The defaults make an entry that is
// active and meant for this system.
TArchiveRec Arc(const std::string& ext, const std::string& pack, const std::string& unpack,
                uint8_t active = 1, uint8_t os = kArcOsThis) {
  TArchiveRec a{};
  a.OSType = os;
  a.Active = active;
  a.Ext = ext;
  a.PackCmd = pack;
  a.UnpackCmd = unpack;
  return a;
}

// p1, p2 and p3 are the values for %1, %2 and %3; command is the exact text expected.
struct BuildCase {
  const char* tmpl;
  const char* p1;
  const char* p2;
  const char* p3;
  const char* command;
};

// A placeholder standing alone gets its value in single quotes, and a ' inside becomes '\''
// (close, escaped quote, reopen). A "%" without a digit from 1 to 3 leaves nothing behind: "x
// %9y%" loses "%9" and the last "%" and gives "x y".
TEST(ArchiverCommandTest, Templates) {
  const BuildCase cases[] = {
      {"unzip -o %1 %2 -d %3", "/in/00000001.su0", "*.pkt", "/tmp/",
       "unzip -o '/in/00000001.su0' '*.pkt' -d '/tmp/'"},
      {"100%%", "", "", "", "100"},
      {"x %9y%", "", "", "", "x y"},
      {"7z e -o%3 %1", "/a.7z", "", "/w/", "7z e -o'/w/' '/a.7z'"},
      {"cmd %2 end", "", "", "", "cmd  end"},  // an empty value is no word
      {"it %1", "/in/it's here", "", "", "it '/in/it'\\''s here'"},
      // Quotes a DOS template put round a placeholder keep the value one word.
      {"x \"%1\" y", "/a $(b) `c`\\", "", "", "x \"/a \\$(b) \\`c\\`\\\\\" y"},
      {"x '%1'", "/it's", "", "", "x '/it'\\''s'"},
      // A "\" before a value would escape its quote; it is a separator there.
      {"copy %3\\%2", "", "f.txt", "/w/", "copy '/w/'/'f.txt'"},
      {"a\\'%1'", "/x", "", "", "a\\''/x''"},  // unbalanced: sh refuses it
  };
  for (const BuildCase& c : cases) {
    EXPECT_EQ(BuildArchiverCommand(c.tmpl, c.p1, c.p2, c.p3), c.command) << c.tmpl;
  }
}

// A leading "-" is refused because a program could read the value as an option; "/x/-y" and "a-b"
// pass since theirs is not the first character. Spaces, "$", backquotes and ";" are accepted here
// because quoting makes them literal.
TEST(ArchiverCommandTest, UnsafeValues) {
  for (const char* v : {"a&b", "a|b", "a<b", "a>b", "a^b", "a\"b", "50%", "a\nb", "a\tb",
                        "-rf", "-"}) {
    EXPECT_TRUE(IsUnsafeArchiverValue(v)) << v;
  }
  for (const char* v : {"", "a b", "it's", "$(x)", "`x`", "a;b", "*.pkt", "/x/-y", "a-b"}) {
    EXPECT_FALSE(IsUnsafeArchiverValue(v)) << v;
  }
}

using ArchiverTest = DataDirTest;

TEST_F(ArchiverTest, ChoosesTheFirstActiveEntryForThisSystem) {
  // For a zip file the first entry is inactive and the second belongs to another system, so the
  // third wins over the equally fitting fourth. "Zip" shows that case is ignored.
  WriteRecords(kArchiversFile,
               std::vector{Arc("zip", "true off", "true off", 0), Arc("ZIP", "true dos", "", 1, 1),
                           Arc("Zip", "true first %1", "@"), Arc("ZIP", "true second", "true second"),
                           Arc("", "true noext", ""), Arc("TXT", "@textdiz", "@TextDiz")});
  std::string work = dir_.Path();
  EXPECT_EQ(RunArchiver(work, "/b/x.zip", "", "/p.pkt", adPack), "true first '/b/x.zip'");
  // The given type "zIp" decides, not the file's own extension "su0".
  EXPECT_EQ(RunArchiver(work, "/b/x.su0", "zIp", "/p.pkt", adPack), "true first '/b/x.su0'");
  EXPECT_EQ(RunArchiver(work, "/b/x.zip", "", "*", adUnpack), "");  // "@": no command
  // A file name without an extension finds the entry whose Ext is empty.
  EXPECT_EQ(RunArchiver(work, "/b/noext", "", "/p", adPack), "true noext");
  EXPECT_EQ(RunArchiver(work, "/b/x.arj", "", "/p", adPack), "");
  EXPECT_EQ(RunArchiver(work, "/b/x.txt", "", "/p", adPack), "");  // the built-in extraction
  EXPECT_EQ(RunArchiver(work, "/b/x.txt", "", "/p", adUnpack), "");
  (void)DeleteFile(dir_ / kArchiversFile);
  // With the table deleted, the same call that worked above runs nothing.
  EXPECT_EQ(RunArchiver(work, "/b/x.zip", "", "/p.pkt", adPack), "");
}

// An archiver that copies, so that every name can be followed through the
// shell: packing copies "%2" to "%1", unpacking "%1" into "%3".
class HostileNameTest : public DataDirTest {
 protected:
  // This override replaces the fixture's SetUp, so it must call it to get Config.DataPath set. The
  // directories are made beforehand because cp does not create them.
  void SetUp() override {
    DataDirTest::SetUp();
    WriteRecords(kArchiversFile, std::vector{Arc("CPY", "cp %2 %1", "cp %1 %3")});
    for (const char* d : {"src", "arc", "out", "work"}) MakeDirs(dir_ / d);
  }
  // An injected "touch PWNED" would write to whichever directory the shell was in, so the root,
  // its four subdirectories and the process's current directory are all searched.
  bool Pwned() {
    for (const char* d : {"", "src/", "arc/", "out/", "work/"}) {
      if (FileExist(dir_.Path() + d + "PWNED")) return true;
    }
    return FileExist(DirSlash(CurrentEnv()->GetCurrentDir()) + "PWNED");
  }
};

TEST_F(HostileNameTest, NamesPassLiterally) {
  for (const std::string name :
       {"a b.txt", "it's.txt", "$(touch PWNED).txt", "`touch PWNED`.txt", "x;touch PWNED;.txt",
        "'; touch PWNED; '", "*.txt", "back\\slash", "~root", "$HOME"}) {
    // The content includes the name, so a copy taken from the wrong file shows up in the
    // comparison below.
    std::string bytes = "content of " + name;
    WriteFileBytes(dir_ / "src/" + name, bytes);
    std::string archive = dir_ / "arc/" + name;
    // The hostile name is used for both the source and the archive. Unpacking copies the archive
    // into out/ under that same name, so equal bytes there mean that it survived two trips through
    // the shell.
    EXPECT_NE(RunArchiver(dir_ / "work/", archive, "CPY", dir_ / "src/" + name, adPack), "") << name;
    EXPECT_NE(RunArchiver(dir_ / "out/", archive, "CPY", "", adUnpack), "") << name;
    EXPECT_EQ(ReadFileBytes(dir_ / "out/" + name), bytes) << name;
    EXPECT_FALSE(Pwned()) << name;
  }
  // Ten names must leave ten files: a name that was split or expanded could add, lose or merge
  // some.
  EXPECT_EQ(ListDirectory(dir_ / "out/").size(), 10u);
}

TEST_F(HostileNameTest, UnsafeNamesRunNothing) {
  for (const std::string name : {"a\"b.txt", "a&touch PWNED", "a|touch PWNED", "a>PWNED", "50%.txt",
                                 "new\nline", "a^b"}) {
    // The source exists, so a pack command that did run could leave a file in arc/, which the
    // check at the end would find.
    WriteFileBytes(dir_ / "src/x", "x");
    EXPECT_EQ(RunArchiver(dir_ / "work/", dir_ / "arc/" + name, "CPY", dir_ / "src/x", adPack), "")
        << name;
    EXPECT_EQ(RunArchiver(dir_ / "work/", dir_ / "arc/x", "CPY", dir_ / "src/" + name, adPack), "")
        << name;
    // The name is also tried as part of the work directory, after its turns as archive and as
    // packed file.
    EXPECT_EQ(RunArchiver(dir_ / ("work/" + name), dir_ / "arc/x", "CPY", "", adUnpack), "") << name;
  }
  // An unpack mask that an archiver would take for an option.
  EXPECT_EQ(RunArchiver(dir_ / "work/", dir_ / "arc/x", "CPY", "-rf", adUnpack), "");
  EXPECT_TRUE(ListDirectory(dir_ / "arc/").empty());
  EXPECT_FALSE(Pwned());
}

TEST_F(HostileNameTest, RelativeNamesMeanTheSameFilesFromTheWorkDirectory) {
  WriteFileBytes(dir_ / "src/rel.txt", "relative");
  std::string cwd = CurrentEnv()->GetCurrentDir();
  // The process moves to the tree's root so that "arc/rel.cpy" is valid for the caller. The
  // command starts in work/, where the same text would mean work/arc/rel.cpy, so RunArchiver has
  // to resolve names before the shell starts.
  ASSERT_EQ(CurrentEnv()->SetCurrentDir(dir_.Path()), kIoOk);
  std::string packed = RunArchiver("work/", "arc/rel.cpy", "CPY", "src/rel.txt", adPack);
  std::string unpacked = RunArchiver("out/", "arc/rel.cpy", "CPY", "", adUnpack);
  // The current directory belongs to the whole process, so it is put back before the checks and
  // later tests are not affected.
  CurrentEnv()->SetCurrentDir(cwd);
  EXPECT_NE(packed, "");
  EXPECT_EQ(ReadFileBytes(dir_ / "out/rel.cpy"), "relative");
}

// The first argument is the start directory, with "" for none, and the result is the command's
// exit code. 127 is what sh reports for a command it cannot find.
TEST(ShellExecTest, ExitCodesAndStartDirectory) {
  TempDir dir;
  EXPECT_EQ(ShellExec("", "exit 3"), 3);
  EXPECT_EQ(ShellExec("", "no-such-program-kelvo 2>/dev/null"), 127);
  EXPECT_EQ(ShellExec("", ""), 0);
  EXPECT_EQ(ShellExec(dir.Path(), "pwd > here.txt"), 0);
  // pwd prints the directory without its final slash, so the last character of dir.Path() is cut
  // off and the newline added.
  EXPECT_EQ(ReadFileBytes(dir / "here.txt"), dir.Path().substr(0, dir.Path().size() - 1) + "\n");
  // A start directory that cannot be entered is ignored.
  EXPECT_EQ(ShellExec(dir / "missing/", "true"), 0);
}

// What a program prints goes to the log, at trace level; a program that
// cannot start says so at the essential level.
TEST(ShellExecTest, OutputGoesToTheLog) {
  TempDir dir;
  // Level 1 stands for the essential messages and level 3 for trace; each gets its own log file.
  for (uint8_t level : {1, 3}) {
    std::string name = dir / ("level" + std::to_string(level) + ".log");
    Logger = new TLogRoller(name, level, 0, 0, 500);
    // One line goes to stdout and one to stderr, to show that both streams are captured; exit 2
    // gives a failure that is not "cannot run".
    ShellExec("", "echo archiver says hello; echo trouble >&2; exit 2");
    ShellExec("", "no-such-program-kelvo");
    delete Logger;
    // ShellExec logs through this global, so it must not keep pointing at the deleted object.
    Logger = nullptr;
    std::string log = ReadFileBytes(name);
    bool trace = level == 3;
    // Comparing with trace checks both ways: the text has to be there at level 3 and absent at
    // level 1.
    EXPECT_EQ(log.find("archiver says hello") != std::string::npos, trace) << log;
    EXPECT_EQ(log.find("trouble") != std::string::npos, trace) << log;
    EXPECT_EQ(log.find("Exit code 2: echo archiver") != std::string::npos, trace) << log;
    EXPECT_NE(log.find("Cannot run (exit code 127): no-such-program-kelvo"), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace kelvo::test
