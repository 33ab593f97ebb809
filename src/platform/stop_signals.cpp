#include "platform/stop_signals.h"

#include <signal.h>

#include <cstring>

namespace kelvo {

namespace {

volatile sig_atomic_t g_pending = 0;
StopHandler g_handler = nullptr;
int g_handled = 0;
int g_deferrals = 0;

// Only notes the first signal: the stop handler does the rest, outside.
void OnSignal(int signal) {
  if (g_pending == 0) g_pending = signal;
}

}  // namespace

void InstallStopSignals(StopHandler handler) {
  g_handler = handler;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait for a pipe, a child or a pause ends with EINTR,
  // and the Env's loops look at the signal then.
  action.sa_flags = 0;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

int PendingStopSignal() { return g_pending; }

int StopSignalHandled() { return g_handled; }

void StopPoint() {
  if (g_pending == 0 || g_handled != 0 || g_deferrals > 0 || g_handler == nullptr) return;
  g_handled = g_pending;
  g_handler(g_handled);
}

std::string StopSignalName(int signal) {
  switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "signal " + std::to_string(signal);
  }
}

void NoteStopSignal(int signal) { OnSignal(signal); }

void ResetStopSignals() {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::signal(signal, SIG_DFL);
  g_pending = 0;
  g_handled = 0;
  g_handler = nullptr;
}

TStopDeferral::TStopDeferral() { g_deferrals++; }

TStopDeferral::~TStopDeferral() { g_deferrals--; }

}  // namespace kelvo
