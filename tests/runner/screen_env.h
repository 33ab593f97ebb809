// An Env for the runner's tests: standard output captured (and taken for a
// terminal or not, of a chosen height), a millisecond tick that stands
// still until a test moves it, and a fixed clock whose local time is UTC.
#ifndef KELVO_TESTS_RUNNER_SCREEN_ENV_H_
#define KELVO_TESTS_RUNNER_SCREEN_ENV_H_

#include <string>

#include "platform/env_wrapper.h"

namespace kelvo::test {

class ScreenEnv : public EnvWrapper {
 public:
  ScreenEnv() : EnvWrapper(Env::Default()) { SetEnv(this); }
  ~ScreenEnv() override { SetEnv(nullptr); }

  bool StdoutIsTerminal() override { return terminal; }
  void WriteStdout(const std::string& bytes) override { out += bytes; }
  bool TerminalSize(int* columns, int* rows) override {
    if (!terminal) return false;
    *columns = 80;
    *rows = terminal_rows;
    return true;
  }
  uint64_t TickMillis() override { return tick; }
  int64_t UnixNow() override { return now; }
  CivilTime LocalTime(int64_t t) override { return target()->UtcTime(t); }

  bool terminal = false;
  int terminal_rows = 25;
  std::string out;
  uint64_t tick = 5000;
  int64_t now = 1700000000;  // Tue Nov 14 2023 22:13:20
};

}  // namespace kelvo::test

#endif  // KELVO_TESTS_RUNNER_SCREEN_ENV_H_
