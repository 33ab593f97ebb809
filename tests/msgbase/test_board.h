// A scratch board for the message base tests that need a configuration:
// the system configuration, TempPath and base records.
#ifndef KELVO_TESTS_MSGBASE_TEST_BOARD_H_
#define KELVO_TESTS_MSGBASE_TEST_BOARD_H_

#include <string>

#include "data/msg_base.h"
#include "data/system_config.h"
#include "runner/globals.h"
#include "support/test_env.h"

namespace kelvo::test {

// A board in a scratch directory: an empty configuration with a semaphore
// directory, a scratch directory as TempPath and a directory for bases;
// the configuration and TempPath are put back when it goes.
class TestBoard {
 public:
  explicit TestBoard(const TempDir& dir) : dir_(dir), saved_config_(Config), saved_temp_(TempPath) {
    Config = TSystemConfigRec{};
    for (const char* d : {"sema", "msgs", "temp"}) MakeDirs(dir / d);
    Config.SemaPath = dir / "sema/";
    TempPath = dir / "temp/";
  }
  TestBoard(const TestBoard&) = delete;
  TestBoard& operator=(const TestBoard&) = delete;
  ~TestBoard() {
    Config = saved_config_;
    TempPath = saved_temp_;
  }
  // A base record in the bases' directory.
  TMsgBaseRec Base(const std::string& file, uint8_t net_type, uint8_t addr_index,
                   const std::string& origin) const {
    TMsgBaseRec b{};
    b.Path = dir_ / "msgs/";
    b.FileName = file;
    b.NetType = net_type;
    b.NetAddrIndex = addr_index;
    b.Origin = origin;
    return b;
  }

 private:
  const TempDir& dir_;
  TSystemConfigRec saved_config_;
  std::string saved_temp_;
};

}  // namespace kelvo::test

#endif  // KELVO_TESTS_MSGBASE_TEST_BOARD_H_
