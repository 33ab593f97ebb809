// A node's busy flag: ours holds our process number from the moment it
// exists, and a flag whose process is gone (one killed while it held the
// node) is taken over; any other flag keeps the node busy.
#include "echomail/busy_flag.h"

#include <gtest/gtest.h>

#include <string>

#include "common/paths.h"
#include "common/strings.h"
#include "outbound_fixture.h"
#include "platform/env.h"

namespace kelvo {
namespace {

class BusyFlagFileTest : public test::OutboundTest {
 protected:
  std::string Flag() const { return Outbound() + "01f40014.bsy"; }
};

TEST_F(BusyFlagFileTest, AFlagOfAProcessThatIsGoneIsTakenOver) {
  std::string gone;
  ASSERT_EQ(test::RunShell("sh -c 'echo $$'", &gone), 0);
  const std::string ours = IntToStr(CurrentEnv()->ProcessId()) + "\n";
  struct Case {
    const char* what;
    std::string flag;
    bool taken;
  } cases[] = {
      {"a process that is gone", gone, true},
      {"a process that runs", "1\n", false},
      {"no process number", "", false},
      {"something else", "binkd session\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetBusyNodes();
    test::WriteFileBytes(Flag(), c.flag);
    TBusyFlag busy;
    EXPECT_EQ(busy.Acquire(Outbound(), "01f40014"), c.taken);
    EXPECT_EQ(test::ReadFileBytes(Flag()), c.taken ? ours : c.flag);
    busy.Release();
    EXPECT_EQ(FileExist(Flag()), !c.taken);
    (void)DeleteFile(Flag());
  }
  // Nothing but the flag was ever left in the outbound.
  EXPECT_TRUE(Names(Outbound()).empty());
}

// A run that ends while it holds flags (a stop, a halt: no destructor runs)
// gives them back in its shutdown; a flag given back before is not touched.
TEST_F(BusyFlagFileTest, TheShutdownGivesBackTheFlagsStillHeld) {
  auto* held = new TBusyFlag;  // as if its scope were never left
  ASSERT_TRUE(held->Acquire(Outbound(), "01f40014"));
  TBusyFlag done;
  ASSERT_TRUE(done.Acquire(Outbound(), "01f4001e"));
  done.Release();
  test::WriteFileBytes(Outbound() + "01f4001e.bsy", "binkd session\n");  // the mailer's now
  ReleaseHeldBusyFlags();
  EXPECT_FALSE(FileExist(Flag()));
  EXPECT_TRUE(FileExist(Outbound() + "01f4001e.bsy"));
  delete held;  // its own release finds nothing more to do
  EXPECT_TRUE(FileExist(Outbound() + "01f4001e.bsy"));
}

}  // namespace
}  // namespace kelvo
