// The ports the network tests give their servers (binkd, jamnntpd): two
// test programs running side by side, each taking ports without binding
// them yet, as a test does between its pick and its server's start, are
// never given the same one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/peer_process.h"
#include "support/test_env.h"

namespace kelvo::test {
namespace {

TEST(TestPortsTest, TwoProgramsNeverShareAPort) {
  TempDir dir;
  constexpr int kPorts = 300;  // many: an unreserved pick meets the other's at once
  PeerProcess first, second;
  // Each holds its ports (lives) until both have taken theirs.
  auto take = [&](const std::string& out, const std::string& other) {
    return [out, other] {
      std::string ports;
      for (int i = 0; i < kPorts; ++i) ports += std::to_string(FreeLoopbackPort()) + "\n";
      WriteFileBytes(out + ".tmp", ports);
      std::rename((out + ".tmp").c_str(), out.c_str());
      for (int i = 0; i < 3000 && !std::filesystem::exists(other); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      return 0;
    };
  };
  ASSERT_TRUE(first.StartFunction(take(dir / "first", dir / "second"), 60));
  ASSERT_TRUE(second.StartFunction(take(dir / "second", dir / "first"), 60));
  ASSERT_EQ(first.Wait(60000), 0);
  ASSERT_EQ(second.Wait(60000), 0);
  std::set<int> seen;
  for (const char* name : {"first", "second"}) {
    std::istringstream in(ReadFileBytes(dir / name));
    int port = 0, count = 0;
    while (in >> port) {
      EXPECT_GT(port, 0);
      EXPECT_TRUE(seen.insert(port).second) << "port " << port << " given twice";
      count++;
    }
    EXPECT_EQ(count, kPorts) << name;
  }
}

}  // namespace
}  // namespace kelvo::test
