// Ending the run from anywhere: an input/output error outside the retrying
// family stops the program with the error's code as its exit status, after
// the runner's shutdown has run. The runner installs the shutdown handler.
#ifndef KELVO_COMMON_HALT_H_
#define KELVO_COMMON_HALT_H_

namespace kelvo {

using ExitHandler = void (*)(int exit_code);

// The handler runs once, on the first Halt; later Halts only exit.
void SetExitHandler(ExitHandler handler);
[[noreturn]] void Halt(int exit_code);
// For a plain read or write of a file the program cannot go on without:
// a code other than 0 halts with that code.
void CheckIo(int code);

}  // namespace kelvo

#endif  // KELVO_COMMON_HALT_H_
