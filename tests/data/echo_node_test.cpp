/*
 * Exercises lookups and updates of node records in the echo node file, and the mask language that
 * picks a route. Most tests write a few records, call one of the functions that search the file,
 * and check which record came back and what a miss does to the caller's record. FindRouteNode
 * tests an address against the RouteMasks of the records in file order; the table at the end tries
 * MatchRouteMasks directly, without a file.
 */
#include "data/echo_node.h"

#include <random>

#include "common/paths.h"
#include "data/data_files.h"
#include "data_fixture.h"

namespace kelvo::test {
namespace {

// Fields not named here are zero, so a node made this way is inactive unless Active is given a
// nonzero default, which nothing here does.
TEchoNodeRec Node(int32_t index, TNetAddress addr, const std::string& masks = "") {
  TEchoNodeRec r{};
  r.Index = index;
  r.Address = addr;
  r.RouteMasks = masks;
  return r;
}

// A node record full of random bytes, so that a byte moved or lost shows.
TEchoNodeRec NoiseNode(std::mt19937& rng, int32_t index) {
  // No initialiser is needed, since the loop fills each byte. Index is set after it, because the
  // noise covers that field too and the record must stay findable.
  TEchoNodeRec r;
  auto* p = reinterpret_cast<uint8_t*>(&r);
  for (size_t i = 0; i < sizeof r; ++i) p[i] = static_cast<uint8_t>(rng());
  r.Index = index;
  return r;
}

using EchoNodeTest = DataDirTest;

// Point 0 is left out of an address's text form, so "2:500/10" finds node 10 while "2:500/10.0"
// equals no stored text. Node 12 has the same address as node 10 and shows that the first record
// wins.
TEST_F(EchoNodeTest, FindByAddressComparesTextForms) {
  WriteRecords(kEchoNodesFile, std::vector{Node(10, {2, 500, 10, 0}), Node(11, {2, 500, 10, 7}),
                                           Node(12, {2, 500, 10, 0})});
  TEchoNodeRec out{};
  ASSERT_TRUE(FindNodeByAddress("2:500/10", out));
  EXPECT_EQ(+out.Index, 10);
  ASSERT_TRUE(FindNodeByAddress("2:500/10.7", out));
  EXPECT_EQ(+out.Index, 11);
  // A miss by address must clear the whole record; the 99 is there to be wiped. A miss by index,
  // further down, leaves the record as it was.
  out.Index = 99;
  EXPECT_FALSE(FindNodeByAddress("2:500/10.0", out));
  TEchoNodeRec zero{};
  EXPECT_EQ(std::memcmp(&out, &zero, sizeof out), 0);

  ASSERT_TRUE(FindNodeByIndex(12, out));
  EXPECT_EQ(+out.Index, 12);
  EXPECT_FALSE(FindNodeByIndex(13, out));
  EXPECT_EQ(+out.Index, 12);  // untouched
}

TEST_F(EchoNodeTest, RouteNodeIsFirstMatchActiveOrNot) {
  TEchoNodeRec off = Node(1, {2, 500, 1, 0}, "3:*");
  off.Active = 0;
  TEchoNodeRec hub = Node(2, {2, 500, 2, 0}, "2:* !2:500/*");
  TEchoNodeRec all = Node(3, {2, 500, 3, 0}, "*");
  WriteRecords(kEchoNodesFile, std::vector{off, hub, all});
  TEchoNodeRec out{};
  ASSERT_TRUE(FindRouteNode({3, 10, 1, 0}, out));
  EXPECT_EQ(+out.Index, 1);
  ASSERT_TRUE(FindRouteNode({2, 501, 1, 0}, out));
  EXPECT_EQ(+out.Index, 2);
  ASSERT_TRUE(FindRouteNode({2, 500, 9, 0}, out));
  EXPECT_EQ(+out.Index, 3);
  // With just "3:*" left, no mask fits 2:500/9, and the caller's record must keep its 42.
  WriteRecords(kEchoNodesFile, std::vector{off});
  out.Index = 42;
  EXPECT_FALSE(FindRouteNode({2, 500, 9, 0}, out));
  EXPECT_EQ(+out.Index, 42);
}

TEST_F(EchoNodeTest, UpdateNodeRewritesOnlyWhatItUses) {
  // The fixed seed gives the same noise on each run, so a failure can be repeated.
  std::mt19937 rng(901);
  std::vector<TEchoNodeRec> nodes = {NoiseNode(rng, 5), NoiseNode(rng, 6), NoiseNode(rng, 7)};
  WriteRecords(kEchoNodesFile, nodes);
  std::string before = ReadFileBytes(dir_ / kEchoNodesFile);

  // A caller that built the record from scratch: its unused ranges are zero.
  TEchoNodeRec changed{};
  // Index 6 is the middle record, so damage on either side of it would show.
  changed.Index = 6;
  changed.ArcType = "ZIP";
  changed.FixPassword = "SECRET";
  changed.LastBundleDay = 3;
  changed.LastBundleSeq = 'b';
  ASSERT_TRUE(UpdateNode(changed));

  std::string after = ReadFileBytes(dir_ / kEchoNodesFile);
  ASSERT_EQ(after.size(), before.size());
  const size_t rec = sizeof(TEchoNodeRec);
  // The records before and after the updated one must be byte for byte the same.
  EXPECT_EQ(after.substr(0, rec), before.substr(0, rec));
  EXPECT_EQ(after.substr(2 * rec), before.substr(2 * rec));
  TEchoNodeRec out{};
  ASSERT_TRUE(FindNodeByIndex(6, out));
  EXPECT_EQ(out.ArcType.Str(), "ZIP");
  EXPECT_EQ(out.FixPassword.Str(), "SECRET");
  EXPECT_EQ(out.LastBundleSeq, 'b');
  // The reserved ranges must still hold the noise from the file, not the zeros of the caller's
  // record: UpdateNode has to merge its fields into the stored record.
  const TEchoNodeRec& old = nodes[1];
  EXPECT_EQ(std::memcmp(out.Reserved4, old.Reserved4, sizeof old.Reserved4), 0);
  EXPECT_EQ(std::memcmp(out.Reserved64, old.Reserved64, sizeof old.Reserved64), 0);
  EXPECT_EQ(std::memcmp(out.Reserved361, old.Reserved361, sizeof old.Reserved361), 0);
  EXPECT_EQ(std::memcmp(out.Reserved560, old.Reserved560, sizeof old.Reserved560), 0);
  EXPECT_EQ(out.Reserved684, old.Reserved684);

  // An index that is not in the file is refused, and the record is not appended either.
  TEchoNodeRec stranger = changed;
  stranger.Index = 8;
  EXPECT_FALSE(UpdateNode(stranger));
  EXPECT_EQ(ReadFileBytes(dir_ / kEchoNodesFile), after);
}

// A failed update must not create the file.
TEST_F(EchoNodeTest, NoFileNoNode) {
  TEchoNodeRec out = Node(1, {1, 1, 1, 0});
  EXPECT_FALSE(FindNodeByIndex(1, out));
  EXPECT_FALSE(FindRouteNode({1, 1, 1, 0}, out));
  EXPECT_FALSE(UpdateNode(out));
  EXPECT_FALSE(FileExist(dir_ / kEchoNodesFile));
}

struct MaskCase {
  const char* masks;
  TNetAddress addr;
  bool match;
};

TEST(RouteMasksTest, Table) {
  const MaskCase cases[] = {
      {"", {2, 500, 1, 0}, false},
      {"   ", {2, 500, 1, 0}, false},
      {"*", {2, 500, 1, 0}, true},
      {"anything", {1, 1, 1, 1}, true},  // no ":" matches every address
      {"2:*", {2, 1, 1, 0}, true},
      {"2:*", {3, 1, 1, 0}, false},
      {"2:500/*", {2, 500, 77, 3}, true},
      {"2:500/*", {2, 501, 77, 0}, false},
      {"2:500/10", {2, 500, 10, 4}, true},  // the node and its points
      {"2:500/10.0", {2, 500, 10, 4}, false},
      {"2:500/10.0", {2, 500, 10, 0}, true},
      {"2: 500 /10", {2, 500, 10, 0}, true},  // blanks round a number are ignored
      {"2:abc/*", {2, 0, 5, 0}, true},        // not a number counts as 0
      {"1:* 3:*", {3, 9, 9, 0}, true},
      {"2:*!2:500/*", {2, 501, 1, 0}, true},
      {"2:*!2:500/*", {2, 500, 1, 0}, false},
      {"2:* !2:500/*", {2, 501, 1, 0}, true},
      {"2:* !2:500/*", {2, 500, 1, 0}, false},
      {"2:*!2:500/*!2:501/*", {2, 501, 1, 0}, false},
      {"2:*!2:500/*!2:501/*", {2, 502, 1, 0}, true},
      // Several masks in front of one "!": the exclusion applies to all.
      {"1:* 2:*!2:500/*", {1, 500, 1, 0}, true},
      {"1:* 2:*!2:500/*", {2, 501, 1, 0}, true},
      {"1:* 2:*!2:500/*", {2, 500, 1, 0}, false},
      {"2:*!2:500/* 3:*", {3, 500, 1, 0}, true},
  };
  for (const MaskCase& c : cases) {
    EXPECT_EQ(MatchRouteMasks(c.masks, c.addr), c.match)
        << "\"" << c.masks << "\" " << AddrToStr(c.addr);
  }
}

}  // namespace
}  // namespace kelvo::test
