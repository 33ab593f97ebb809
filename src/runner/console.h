// TOutput is the console screen on an ANSI terminal: the screen model of
// TOutputWindows shown with cursor moves, 16 colours, code page 437 as
// UTF-8 and a scroll region for the text window. It draws only when the
// screen is switched on and standard output is a terminal; otherwise it
// keeps the off-screen copy alone. When the screen is on but standard
// output is not a terminal (cron, CI), it prints plain lines instead
// (PlainLine), one per finished process.
#ifndef KELVO_RUNNER_CONSOLE_H_
#define KELVO_RUNNER_CONSOLE_H_

#include <string>

#include "runner/output_windows.h"

namespace kelvo {

class TOutput : public TOutputWindows {
 public:
  // screen_on: false when the run asked for no screen ("-NOSCREEN").
  explicit TOutput(bool screen_on);
  ~TOutput() override;

  void ClearWindow() override;
  void ScrollUp() override;

  // The terminal's Close control; a terminal has none to grey.
  void SetCloseEnabled(bool on) {}
  // Prints text as one line when the screen is on and standard output is
  // not a terminal; does nothing otherwise.
  void PlainLine(const std::string& text);
  bool PrintsPlainLines() const { return Plain; }

 protected:
  void ShowCells(int x1, int x2, int y) override;
  void ShowCursor() override;
  void ScrollTerminal() override;

 private:
  static bool DrawsOnTerminal(bool screen_on);
  void AppendCells(std::string& out, int x1, int x2, int y, int& attr);

  bool Plain;
};

}  // namespace kelvo

#endif  // KELVO_RUNNER_CONSOLE_H_
