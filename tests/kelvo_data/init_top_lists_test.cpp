// kelvo-data init: the sample tree's top lists, made by GenerateTopLists on
// the tree's own configuration and INI file.
#include <gtest/gtest.h>

#include <string>

#include "data/system_config.h"
#include "runner/globals.h"
#include "runner/ini_reader.h"
#include "runner/processes.h"
#include "support/test_env.h"

namespace kelvo {
namespace {

using test::BinDir;
using test::ReadFileBytes;
using test::RunShell;
using test::TempDir;

TEST(InitTopListsTest, SampleTreeMakesAllFiveLists) {
  TempDir dir;
  std::string out;
  ASSERT_EQ(RunShell("'" + BinDir() + "kelvo-data' init '" + dir.Path() + "bbs'", &out), 0)
      << out;
  const std::string root = dir / "bbs/";
  ASSERT_EQ(ReadSystemConfigFile(root + "pelmar.dat", Config), 0);
  TIniReader ini(root + "kelvo.ini");
  IniFile = &ini;
  GenerateTopLists();
  IniFile = nullptr;
  Config = TSystemConfigRec{};

  const std::string tpl = ReadFileBytes(root + "toplists/template.ans");
  EXPECT_NE(tpl.find("@NA01"), std::string::npos);
  EXPECT_NE(tpl.find('\x1a'), std::string::npos);
  for (const char* name : {"callers", "posters", "downloaders", "uploaders", "ratio"}) {
    SCOPED_TRACE(name);
    const std::string list = ReadFileBytes(root + "toplists/" + name + ".ans");
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.find('@'), std::string::npos);      // every placeholder filled
    EXPECT_EQ(list.find('\x1a'), std::string::npos);   // nothing from Ctrl-Z on
    // Deleted, hidden and excluded accounts (all with the highest counts).
    for (const char* never : {"Sysop", "Dora", "Old Account", "Test Account", "Co Sysop"}) {
      EXPECT_EQ(list.find(never), std::string::npos) << never;
    }
  }
  const std::string callers = ReadFileBytes(root + "toplists/callers.ans");
  const size_t first = callers.find("Lev Orlik");
  const size_t second = callers.find("Kasia Wolny");
  EXPECT_NE(first, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_NE(callers.find("     2,210"), std::string::npos);
}

}  // namespace
}  // namespace kelvo
