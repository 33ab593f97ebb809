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

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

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
  int refused = 0;
  for (int trial = 0; trial < 5; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    run.Restore();
    // With the screen on and no terminal, each run's plain lines tell what
    // it did.
    auto [first, second] = run.RunTogether("kelvo.ini");
    const std::string out = first.out + second.out;
    std::vector<int> statuses = {first.status, second.status};
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses[0], 0) << out << run.KelvoLog();
    EXPECT_TRUE(statuses[1] == 0 || statuses[1] == 1) << out << run.KelvoLog();
    const size_t held = Count(out, "Another run of Kelvo holds " + tic.root.Path() + "kelvo.lck");
    EXPECT_EQ(held, statuses[1] == 1 ? 1u : 0u) << out;
    EXPECT_EQ(Count(out, "Toss FDN/TIC Files"), statuses[1] == 1 ? 1u : 2u) << out;
    refused += static_cast<int>(held);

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
    if (HasFailure()) break;
  }
  // Started together, the two overlap: the lock is what kept them apart.
  EXPECT_GE(refused, 1);
}

}  // namespace
}  // namespace kelvo::test
