// The reach screen: one full redraw on the virtual console, and one keystroke
// (a cursor move) on the terminal back end, from the key reaching the
// terminal to the last byte of the redraw written back to it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "bench/forty_reach_river.h"
#include "core/editing/cell_text.h"
#include "platform/terminal_console.h"
#include "platform/virtual_console.h"
#include "screens/editing/input_screens.h"

namespace {

namespace keys = platform::keys;

// The reach form of reach 1, filled as the reach screen fills it, drawn and
// left with Esc: the layout, the centring and the full draw of the screen.
void BM_ReachFormRedrawVirtual(benchmark::State& state) {
  auto in = bench_rivers::FortyReachRiver(false);
  platform::VirtualConsole console;
  shell::Toolkit tk(console);
  shell::InitScreenToolkit(tk);
  editing::GridForm form;
  if (!editing::TakeGridCells(form)) {
    state.SkipWithError("no cell store");
    return;
  }
  editing::InputEditor editor{tk, *in, form};
  // One pass of the screen leaves its form in the store; keep its cells.
  console.PushKey(keys::kEsc);
  editing::ReachScreen(editor);
  editing::GridCellArray cells = *form.GridCells;
  for (auto _ : state) {
    for (int r = 1; r <= 15; ++r) {
      form.Cell(1, r) = editing::TrimLeadingBlanks(cells[1][r]);
      form.Cell(2, r) = editing::TrimLeadingBlanks(cells[2][r]);
    }
    form.GridColumnHeadings[0] = "Calibration";
    form.GridColumnHeadings[1] = "Parameter";
    form.GridColumnHeadings[2] = "Comments";
    console.PushKey(keys::kEsc);
    int col = 1;
    int row = 1;
    benchmark::DoNotOptimize(
        editing::EditGridForm(tk, form, "REACH PARAMETERS FOR REACH 1:  ", 2, 15, false, col, row));
  }
}
BENCHMARK(BM_ReachFormRedrawVirtual)->Unit(benchmark::kMicrosecond);

// The whole reach screen once: set-up, the cells formatted from the inputs,
// the full draw, Esc.
void BM_ReachScreenShownVirtual(benchmark::State& state) {
  auto in = bench_rivers::FortyReachRiver(false);
  platform::VirtualConsole console;
  shell::Toolkit tk(console);
  shell::InitScreenToolkit(tk);
  editing::GridForm form;
  if (!editing::TakeGridCells(form)) {
    state.SkipWithError("no cell store");
    return;
  }
  editing::InputEditor editor{tk, *in, form};
  for (auto _ : state) {
    console.PushKey(keys::kEsc);
    editing::ReachScreen(editor);
  }
}
BENCHMARK(BM_ReachScreenShownVirtual)->Unit(benchmark::kMicrosecond);

// A console that passes everything to the terminal and counts the times the
// screen asks for a key: the toolkit flushes the screen before it asks, so a
// new count means the redraw of the last key has been written whole.
class CountingConsole : public platform::Console {
 public:
  explicit CountingConsole(platform::Console& inner) : inner_(inner) {}
  void SetColours(std::uint8_t fg, std::uint8_t bg) override { inner_.SetColours(fg, bg); }
  void MoveTo(int col, int row) override { inner_.MoveTo(col, row); }
  int CursorColumn() const override { return inner_.CursorColumn(); }
  int CursorRow() const override { return inner_.CursorRow(); }
  void Write(std::string_view text) override { inner_.Write(text); }
  void Clear(int top, int left, int bottom, int right) override {
    inner_.Clear(top, left, bottom, right);
  }
  void SetCursorVisible(bool visible, platform::CursorShape shape) override {
    inner_.SetCursorVisible(visible, shape);
  }
  int ReadKey() override {
    inner_.Flush();
    waiting.fetch_add(1, std::memory_order_release);
    return inner_.ReadKey();
  }
  bool KeyWaiting() override { return inner_.KeyWaiting(); }
  void Flush() override { inner_.Flush(); }
  platform::Cell CellAt(int col, int row) const override { return inner_.CellAt(col, row); }

  std::atomic<int> waiting{0};

 private:
  platform::Console& inner_;
};

// Reads whatever the program has written to the terminal so far; returns
// the number of bytes.
long Drain(int master) {
  char buf[4096];
  long total = 0;
  for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) total += n;
  return total;
}

void BM_ReachScreenKeyToTerminal(benchmark::State& state) {
  // A pseudo-terminal of 80 x 25 in place of the process's standard input
  // and output, so that the terminal console drives it as it would a user's.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  ioctl(slave, TIOCSWINSZ, &size);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  const int savedIn = dup(STDIN_FILENO);
  const int savedOut = dup(STDOUT_FILENO);
  std::fflush(stdout);
  dup2(slave, STDIN_FILENO);
  dup2(slave, STDOUT_FILENO);
  setenv("TERM", "xterm-256color", 1);

  auto in = bench_rivers::FortyReachRiver(false);
  std::unique_ptr<platform::Console> terminal = platform::OpenTerminalConsole();
  bool ok = terminal != nullptr;
  if (ok) {
    CountingConsole console(*terminal);
    shell::Toolkit tk(console);
    shell::InitScreenToolkit(tk);
    editing::GridForm form;
    editing::TakeGridCells(form);
    editing::InputEditor editor{tk, *in, form};
    std::thread screen([&] { editing::ReachScreen(editor); });
    // The screen is drawn and waits for its first key.
    while (console.waiting.load(std::memory_order_acquire) == 0) std::this_thread::yield();
    Drain(master);
    bool down = true;
    long bytes = 0;
    for (auto _ : state) {
      const int before = console.waiting.load(std::memory_order_acquire);
      const auto start = std::chrono::steady_clock::now();
      const char* key = down ? "\x1b[B" : "\x1b[A";
      if (write(master, key, 3) != 3) break;
      while (console.waiting.load(std::memory_order_acquire) == before) {
      }
      const auto end = std::chrono::steady_clock::now();
      state.SetIterationTime(std::chrono::duration<double>(end - start).count());
      bytes += Drain(master);
      down = !down;
    }
    // What the terminal got for each move: the two cells redrawn.
    state.counters["bytes_per_key"] =
        benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
    // F10 leaves the screen, which writes nothing more.
    if (write(master, "\x1b[21~", 5) != 5) state.SkipWithError("the terminal took no key");
    screen.join();
    terminal.reset();
  }
  Drain(master);
  std::fflush(stdout);
  dup2(savedIn, STDIN_FILENO);
  dup2(savedOut, STDOUT_FILENO);
  close(savedIn);
  close(savedOut);
  close(slave);
  close(master);
  if (!ok) state.SkipWithError("the terminal console could not open the pseudo-terminal");
}
BENCHMARK(BM_ReachScreenKeyToTerminal)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
