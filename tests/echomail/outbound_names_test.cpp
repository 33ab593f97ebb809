/*
 * Checks the names under which outgoing mail is stored: file names and extensions made from
 * addresses and flavours, the sequence of bundle names, the directory for each zone, domain and
 * point, and packet names made from the clock. Most checks run through tables of input and
 * expected name. The directory tests depend on the global Config, which is filled before and
 * cleared after each of them, and the packet name test puts a fixed clock in place of the
 * environment.
 */
#include "echomail/outbound_names.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/strings.h"
#include "data/system_config.h"
#include "platform/env_wrapper.h"

namespace kelvo {
namespace {

TEST(OutboundNamesTest, BaseNamesExtensionsAndBundleNames) {
  // Net and node become four hex digits each: 500 is 01f4 and 10 is 000a. For a point the name
  // holds the point number alone.
  EXPECT_EQ(OutboundBaseName({2, 500, 10, 0}), "01f4000a");
  EXPECT_EQ(OutboundBaseName({2, 500, 10, 7}), "00000007");
  EXPECT_EQ(OutboundBaseName({2, 65535, 65535, 0}), "ffffffff");

  const char* mail[] = {".out", ".cut", ".dut", ".hut", ".out", ".out"};
  const char* flow[] = {".flo", ".clo", ".dlo", ".hlo", ".flo", ".flo"};
  // Flavours 4 and 5 have no extension of their own and get that of flavour 0.
  for (uint8_t f = 0; f < 6; ++f) {
    EXPECT_EQ(MailPacketExt(f), mail[f]);
    EXPECT_EQ(FlowFileExt(f), flow[f]);
  }

  // The name is origin minus destination, net and then node, each modulo 65536: 5 - 10 = -5 gives
  // fffb, and 500 - 510 = -10 gives fff6. A destination point is named by its number instead.
  struct {
    TNetAddress orig, dest;
    const char* name;
  } arc[] = {
      {{2, 500, 20, 0}, {2, 500, 10, 0}, "0000000a"},
      {{2, 500, 5, 0}, {2, 500, 10, 0}, "0000fffb"},
      {{2, 500, 1, 0}, {2, 510, 10, 0}, "fff6fff7"},
      {{2, 500, 1, 0}, {2, 500, 10, 3}, "00000003"},
  };
  for (const auto& c : arc) EXPECT_EQ(ArcMailName(c.orig, c.dest), c.name);

  // The last character runs from 0 to 9, then a to z, and back to 0; any other character leads to
  // 1.
  struct {
    const char* in;
    const char* out;
  } next[] = {
      {"/out/0000fff6.mo0", "/out/0000fff6.mo1"},
      {"/out/0000fff6.MO9", "/out/0000fff6.moa"},
      {"/out/0000fff6.moz", "/out/0000fff6.mo0"},
      {"/out/0000fff6.mo!", "/out/0000fff6.mo1"},
      {"/a.b/0000fff6.TU5", "/a.b/0000fff6.tu6"},
  };
  for (const auto& c : next) EXPECT_EQ(NextBundleName(c.in), c.out);

  const char* days[] = {"su", "mo", "tu", "we", "th", "fr", "sa"};
  for (int d = 0; d < 7; ++d) EXPECT_EQ(BundleDayCode(d), days[d]);
}

class OutboundDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Config = TSystemConfigRec{};
    Config.OutboundPath = "/bbs/fidonet/";
    Config.NetAddress[0] = {2, 500, 1, 0};
    Config.NetDomain[0] = "FidoNet";
    Config.NetPrimary[0] = 1;
    Config.NetAddress[1] = {3, 600, 1, 0};  // another zone, not a home zone
    Config.NetDomain[1] = "FidoNet";
  }
  void TearDown() override { Config = TSystemConfigRec{}; }
};

// Zones are written in hex with at least three digits, so 4095 gives fff and 4096 gives 1000.
// Domains are compared without regard to case.
TEST_F(OutboundDirTest, HomeZoneOtherZonesAndPoints) {
  struct {
    TNetAddress addr;
    const char* domain;
    const char* dir;
  } cases[] = {
      {{2, 500, 10, 0}, "fidonet", "/bbs/fidonet/"},
      {{2, 500, 10, 7}, "FIDONET", "/bbs/fidonet/01f4000a.pnt/"},
      {{3, 600, 2, 0}, "FidoNet", "/bbs/fidonet.003/"},
      {{2, 500, 10, 0}, "OtherNet", "/bbs/othernet.002/"},
      {{4096, 1, 2, 0}, "FidoNet", "/bbs/fidonet.1000/"},
      {{4095, 1, 2, 5}, "FidoNet", "/bbs/fidonet.fff/00010002.pnt/"},
  };
  for (const auto& c : cases) EXPECT_EQ(NodeOutboundDir(c.addr, c.domain), c.dir) << AddrToStr(c.addr);
}

// The mailer reads the default domain's other zones beside the outbound
// under the outbound's own name; an empty domain is the default one.
TEST_F(OutboundDirTest, OtherZonesAreNamedAfterTheOutboundAndEmptyDomainsAreTheDefault) {
  Config.OutboundPath = "/bbs/Out/";
  struct {
    TNetAddress addr;
    const char* domain;
    const char* dir;
  } cases[] = {
      {{2, 500, 10, 0}, "", "/bbs/Out/"},
      {{2, 500, 10, 7}, "", "/bbs/Out/01f4000a.pnt/"},
      {{3, 600, 2, 0}, "fidonet", "/bbs/Out.003/"},
      {{3, 600, 2, 0}, "", "/bbs/Out.003/"},
      {{4096, 1, 2, 0}, "", "/bbs/Out.1000/"},
      {{2, 500, 10, 0}, "OtherNet", "/bbs/othernet.002/"},
  };
  for (const auto& c : cases) EXPECT_EQ(NodeOutboundDir(c.addr, c.domain), c.dir) << AddrToStr(c.addr);
}

// A clock that stands still on 5 March, 13:04:59 and 120 ms.
class FixedClock : public EnvWrapper {
 public:
  FixedClock() : EnvWrapper(Env::Default()) {}
  // Waiting does not move this clock, so a second name can differ only if the function steps on by
  // itself.
  void SleepMillis(int) override {}
  uint64_t TickMillis() override { return 120; }
  CivilTime LocalTime(int64_t) override { return CivilTime{2026, 3, 5, 13, 4, 59, 4}; }
};

TEST(UniquePktNameTest, DayTimeAndHundredthsInHexNeverTwice) {
  FixedClock clock;
  SetEnv(&clock);
  std::string first = UniquePktName();
  std::string second = UniquePktName();
  SetEnv(nullptr);
  // 13:04:59 is 47099 seconds and 120 ms are 12 hundredths, which makes 54709912. A day has
  // 8640000 hundredths, fewer than the 10000000 between days, so days cannot overlap.
  EXPECT_EQ(first, IntToHex(5 * 10000000 + 47099 * 100 + 12, 8));
  EXPECT_EQ(first.size(), 8u);
  EXPECT_NE(second, first);
}

}  // namespace
}  // namespace kelvo
