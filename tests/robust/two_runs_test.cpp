// Two runs of the file processes started together on one tree: one of
// them does the work and the other leaves the tree to it (or, when the
// first is through before it starts, finds nothing left to do). Either way
// every file is listed once and sent once. (Two runs once made duplicate
// listing entries of the same TIC files.)
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/paths.h"
#include "robust/run_tree.h"
#include "support/listing_check.h"
#include "support/tic_tree.h"

namespace kelvo::test {
namespace {

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

class TwoRunsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tic.WriteNumberedPairs(3);
    manual = tic.MakeBase(8, "", "manual");
    MakeDirs(manual.Path.Str());
    tic.AddBase(manual);
    for (const char* name : {"ONE.ZIP", "TWO.ZIP"}) WriteFileBytes(manual.Path.Str() + name, name);
    run.SetRunIni({"FileToss", "MassUpload"},
                  "[FileToss]\r\nbad_dir=" + tic.bad + "\r\ndir_prefix=" + tic.files +
                      "\r\n[MassUpload]\r\nimport_fileid=0\r\n");
    run.WriteConfig();
    run.Save();
  }

  TicTree tic;
  TFileBaseRec manual;
  RunTree run{tic.root.Path()};
};

TEST_F(TwoRunsTest, OneRunDoesTheWorkAndTheOtherLeavesTheTreeToIt) {
  const std::vector<std::string> tossed = {"FILE1.TXT: File number 1", "FILE2.TXT: File number 2",
                                           "FILE3.TXT: File number 3"};
  const std::vector<std::string> uploaded = {"ONE.ZIP: No Description",
                                             "TWO.ZIP: No Description"};
  RunTogetherTrials(run, 5, [&] {
    EXPECT_EQ(ListingFaults(tic.base), "");
    EXPECT_EQ(Sorted(ListedNames(tic.base)), tossed);
    EXPECT_EQ(ListingFaults(manual), "");
    EXPECT_EQ(Sorted(ListedNames(manual)), uploaded);
    for (const std::string& box : {tic.box_a, tic.box_b}) {
      std::vector<std::string> names;
      for (const DirEntry& e : ListDirectory(box)) names.push_back(e.name);
      EXPECT_EQ(names, (std::vector<std::string>{"FILE1.TXT", "FILE1.tic", "FILE2.TXT",
                                                 "FILE2.tic", "FILE3.TXT", "FILE3.tic"}))
          << box;
    }
    EXPECT_TRUE(ListDirectory(tic.in).empty());
    EXPECT_TRUE(ListDirectory(tic.bad).empty());
  });
}

}  // namespace
}  // namespace kelvo::test
