// SampleTreeTest: the fixture of the tests of the sample tree: "kelvo-data
// init" writes it in a directory of its own before each test, and RunKelvo
// runs the real kelvo program on it.
#ifndef KELVO_TESTS_KELVO_DATA_SAMPLE_TREE_H_
#define KELVO_TESTS_KELVO_DATA_SAMPLE_TREE_H_

#include <gtest/gtest.h>

#include <string>

#include "support/kelvo_system.h"
#include "support/test_env.h"

namespace kelvo::test {

class SampleTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(bbs_.Init(dir_ / "bbs/", &error)) << error;
    root_ = bbs_.Root();
  }

  // Runs kelvo in the tree without the screen; a fatal failure unless it
  // ends with status 0. What the run logged is in log_.
  void RunKelvo() {
    KelvoRun run = bbs_.Run();
    ASSERT_EQ(run.status, 0) << run.output;
    log_ = run.log;
  }

  TempDir dir_;
  KelvoSystem bbs_;
  std::string root_;  // the tree, ending in "/"
  std::string log_;
};

}  // namespace kelvo::test

#endif  // KELVO_TESTS_KELVO_DATA_SAMPLE_TREE_H_
