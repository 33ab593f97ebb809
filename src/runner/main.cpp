// The kelvo program. The runner is being built; until then it says so.
#include "platform/env.h"

int main() {
  kelvo::CurrentEnv()->WriteStdout("kelvo: the runner is not built yet\n");
  return 1;
}
