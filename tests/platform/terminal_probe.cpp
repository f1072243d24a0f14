// A small program on the real terminal console for the terminal tests to drive
// through tmux. It draws a fixed screen, then reads keys and writes each code
// it gets to a log file (and shows the last one on row 15).
//
//   terminal_probe LOG echo     every key is only logged
//   terminal_probe LOG command  some keys also act:
//     q  return from main (the console is destroyed)
//     x  std::exit(3) with the console still open
//     t  an uncaught exception (std::terminate)
//     s  a segmentation fault
//     h  hide the cursor, v  show it
//     m  write "abc" at column 30, row 12
//     e  write "WXYZ" from column 78, row 20 (past the edge)
//     l  clear two areas in other colours (one reaching past the corner)
//     c  log the cells at (1,1), (4,10), (80,25) and off the screen
//     w  wait 400 ms, then log whether a key is waiting ("W 1" / "W 0")
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "platform/terminal_console.h"

namespace {

FILE* g_log = nullptr;

void Log(const std::string& line) {
  std::fprintf(g_log, "%s\n", line.c_str());
  std::fflush(g_log);
}

void DrawScreen(platform::Console& console) {
  using namespace platform;
  console.SetColours(kYellow, kBlue);
  console.Clear(1, 1, 25, 80);

  // Row 1: the line characters 179..218, then shades, blocks and symbols.
  console.MoveTo(1, 1);
  std::string lines;
  for (int ch = 179; ch <= 218; ++ch) lines += static_cast<char>(ch);
  console.Write(lines);
  console.MoveTo(42, 1);
  console.Write("\xB0\xB1\xB2\xDB\xFE\x01\x03\x18\x19\x1A\x1B");
  // Control bytes are characters too, never commands to the terminal.
  console.MoveTo(55, 1);
  console.Write(std::string("\x1B[2J\x0A\x09\x00\x7F\x07\x0D", 10));

  // Row 2: "A".."P" in the foregrounds 0..15 on black from column 1, and
  // "a".."p" on the backgrounds 0..15 from column 21.
  for (int k = 0; k < 16; ++k) {
    console.SetColours(static_cast<std::uint8_t>(k), kBlack);
    console.MoveTo(1 + k, 2);
    console.Write(std::string(1, static_cast<char>('A' + k)));
    console.SetColours(static_cast<std::uint8_t>(15 - k), static_cast<std::uint8_t>(k));
    console.MoveTo(21 + k, 2);
    console.Write(std::string(1, static_cast<char>('a' + k)));
  }

  // A double box with the normal scheme's text, and the reverse scheme below.
  console.SetColours(kYellow, kBlue);
  console.MoveTo(2, 4);
  console.Write("\xC9" + std::string(27, '\xCD') + "\xBB");
  for (int row = 5; row <= 7; ++row) {
    console.MoveTo(2, row);
    console.Write("\xBA");
    console.MoveTo(30, row);
    console.Write("\xBA");
  }
  console.MoveTo(2, 8);
  console.Write("\xC8" + std::string(27, '\xCD') + "\xBC");
  console.MoveTo(4, 6);
  console.Write("NORMAL SCHEME");
  console.SetColours(kBlack, kLightGrey);
  console.MoveTo(4, 10);
  console.Write("REVERSE SCHEME");

  // Row 25 to the last cell, and more: nothing may scroll or wrap.
  console.MoveTo(1, 25);
  console.Write(std::string(79, '-') + "Z");
  console.Write("overflow");

  console.SetColours(kYellow, kBlue);
  console.MoveTo(1, 13);
  console.Write("READY");
  console.MoveTo(10, 5);
  console.SetCursorVisible(true, CursorShape{6, 7});
  console.Flush();
}

void ShowLastKey(platform::Console& console, int key) {
  console.SetColours(platform::kYellow, platform::kBlue);
  console.MoveTo(1, 15);
  std::string text = "LAST KEY " + std::to_string(key);
  text.resize(20, ' ');
  console.Write(text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: terminal_probe LOG echo|command\n");
    return 2;
  }
  g_log = std::fopen(argv[1], "a");
  if (g_log == nullptr) return 2;
  const bool commands = std::string(argv[2]) == "command";
  Log("PID " + std::to_string(getpid()));

  auto console = platform::OpenTerminalConsole();
  if (!console) {
    Log("OPEN FAILED");
    return 2;
  }
  if (platform::OpenTerminalConsole() != nullptr) Log("SECOND CONSOLE OPENED");
  DrawScreen(*console);
  Log("READY");

  for (;;) {
    const int key = console->ReadKey();
    Log("K " + std::to_string(key));
    const int savedCol = console->CursorColumn();
    const int savedRow = console->CursorRow();
    ShowLastKey(*console, key);
    console->MoveTo(savedCol, savedRow);
    if (!commands) continue;
    switch (key) {
      case 'q':
        return 0;
      case 'x':
        std::exit(3);
      case 't':
        throw std::runtime_error("uncaught on purpose");
      case 's': {
        // A store to a page that may not be written: a fault raised by the
        // processor itself, not a signal sent.
        void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page != MAP_FAILED) *static_cast<volatile int*>(page) = 1;
        break;
      }
      case 'h':
        console->SetCursorVisible(false, platform::CursorShape{6, 7});
        break;
      case 'v':
        console->SetCursorVisible(true, platform::CursorShape{6, 7});
        break;
      case 'm':
        console->MoveTo(30, 12);
        console->Write("abc");
        break;
      case 'e':
        console->MoveTo(78, 20);
        console->Write("WXYZ");
        break;
      case 'l':
        // Two areas cleared in other colours, one reaching past the corner.
        console->SetColours(platform::kWhite, platform::kRed);
        console->Clear(20, 10, 22, 20);
        console->SetColours(platform::kBlack, platform::kGreen);
        console->Clear(24, 75, 99, 99);
        break;
      case 'c':
        for (const auto& [col, row] : {std::pair{1, 1}, {4, 10}, {80, 25}, {0, 0}, {81, 26}}) {
          const platform::Cell cell = console->CellAt(col, row);
          Log("C " + std::to_string(col) + "," + std::to_string(row) + " " +
              std::to_string(cell.ch) + " " + std::to_string(cell.fg) + " " +
              std::to_string(cell.bg));
        }
        break;
      case 'w':
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        Log(std::string("W ") + (console->KeyWaiting() ? "1" : "0"));
        break;
      default:
        break;
    }
    console->Flush();
  }
}
