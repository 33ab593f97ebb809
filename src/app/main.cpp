// The kelvo program.
#include <string>
#include <vector>

#include "platform/fault_from_env.h"
#include "app/runner.h"

int main(int argc, char** argv) {
  // Test builds arm injected faults from KELVO_FAULT; others ignore it.
  if (!kelvo::InstallFaultEnvFromEnvironment()) return 1;
  return kelvo::RunKelvo(std::vector<std::string>(argv + 1, argv + argc));
}
