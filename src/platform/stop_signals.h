// The signals that ask the program to stop: SIGTERM (a scheduler or an
// administrator), SIGINT (Ctrl-C) and SIGHUP (the terminal went away). The
// program must then end as at any other way out, through its shutdown (the
// log's last line, the scratch directory emptied, the flags it holds given
// back), not in the middle of whatever it was doing.
//
// A signal only notes itself. The POSIX Env acts on it at the start of its
// next call: it runs the stop handler, which does not return (the runner's
// ends the run with status 128 + the signal). Every change to the disk goes
// through the Env, so the program stops between two changes, where a kill
// could have stopped it too and where every process leaves what its
// recovery completes. A pause (a retry's wait) is cut short; an external
// program (an archiver writing a bundle) is one step and finishes first,
// shielded from the terminal's Ctrl-C and hang-up in a process group of its
// own. While a
// TStopDeferral lives (the log writing a line) the stop waits for the next
// call after it.
#ifndef KELVO_PLATFORM_STOP_SIGNALS_H_
#define KELVO_PLATFORM_STOP_SIGNALS_H_

#include <string>

namespace kelvo {

using StopHandler = void (*)(int signal);

// Catches the three signals from now on; handler runs (once) when the Env
// acts on the first of them.
void InstallStopSignals(StopHandler handler);
// The signal that arrived and has not been acted on yet, else 0.
int PendingStopSignal();
// The signal the stop handler was run for, else 0.
int StopSignalHandled();
// Runs the stop handler when a signal is pending, none is being handled
// and no deferral lives; the Env calls it at the start of its calls.
void StopPoint();
// "SIGTERM", "SIGINT", "SIGHUP", else "signal " + the number.
std::string StopSignalName(int signal);
// Notes signal as if it had arrived (what the handler does), for tests.
void NoteStopSignal(int signal);
// Gives the three signals their default action back and forgets a noted
// signal and the handler (a test's fresh start).
void ResetStopSignals();

class TStopDeferral {
 public:
  TStopDeferral();
  TStopDeferral(const TStopDeferral&) = delete;
  TStopDeferral& operator=(const TStopDeferral&) = delete;
  ~TStopDeferral();
};

}  // namespace kelvo

#endif  // KELVO_PLATFORM_STOP_SIGNALS_H_
