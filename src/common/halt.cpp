#include "common/halt.h"

#include <cstdlib>

namespace kelvo {

namespace {
ExitHandler g_handler = nullptr;
bool g_handler_ran = false;
}  // namespace

void SetExitHandler(ExitHandler handler) {
  g_handler = handler;
  g_handler_ran = false;
}

void Halt(int exit_code) {
  // Marked before the call: a Halt from inside the handler (a file error
  // during shutdown) must end the program, not run the shutdown again.
  if (g_handler != nullptr && !g_handler_ran) {
    g_handler_ran = true;
    g_handler(exit_code);
  }
  std::exit(exit_code);
}

void CheckIo(int code) {
  if (code != 0) Halt(code);
}

}  // namespace kelvo
