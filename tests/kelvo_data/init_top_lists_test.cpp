// kelvo-data init: the sample tree's top lists, made by GenerateTopLists on
// the tree's own configuration and INI file.
#include <gtest/gtest.h>

#include <string>

#include "data/system_config.h"
#include "runner/globals.h"
#include "runner/ini_reader.h"
#include "app/processes.h"
#include "sample_tree.h"

namespace kelvo::test {
namespace {

class InitTopListsTest : public SampleTreeTest {};

TEST_F(InitTopListsTest, SampleTreeMakesAllFiveLists) {
  ASSERT_EQ(ReadSystemConfigFile(root_ + "pelmar.dat", Config), 0);
  TIniReader ini(root_ + "kelvo.ini");
  IniFile = &ini;
  GenerateTopLists();
  IniFile = nullptr;
  Config = TSystemConfigRec{};

  const std::string tpl = ReadFileBytes(root_ + "toplists/template.ans");
  EXPECT_NE(tpl.find("@NA01"), std::string::npos);
  EXPECT_NE(tpl.find('\x1a'), std::string::npos);
  for (const char* name : {"callers", "posters", "downloaders", "uploaders", "ratio"}) {
    SCOPED_TRACE(name);
    const std::string list = ReadFileBytes(root_ + "toplists/" + name + ".ans");
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.find('@'), std::string::npos);      // every placeholder filled
    EXPECT_EQ(list.find('\x1a'), std::string::npos);   // nothing from Ctrl-Z on
    // Deleted, hidden and excluded accounts (all with the highest counts).
    for (const char* never : {"Sysop", "Dora", "Old Account", "Test Account", "Co Sysop"}) {
      EXPECT_EQ(list.find(never), std::string::npos) << never;
    }
  }
  const std::string callers = ReadFileBytes(root_ + "toplists/callers.ans");
  const size_t first = callers.find("Lev Orlik");
  const size_t second = callers.find("Kasia Wolny");
  EXPECT_NE(first, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_NE(callers.find("     2,210"), std::string::npos);
}

}  // namespace
}  // namespace kelvo::test
