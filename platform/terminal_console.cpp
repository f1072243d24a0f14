// The console on a real terminal, through ncursesw.
//
// Every write goes to a shadow 80 x 25 cell buffer first, so that CellAt can
// answer and the whole screen can be painted again after a resize. Keys are
// decoded by the key decoder (key_decoder.h) rather than left to curses
// alone, because terminals disagree on what they send: the sequences curses
// does not know are parsed there, and anything that is not a key the program
// uses is dropped.
//
// The terminal must never be left in full-screen mode, whatever way the
// process ends. The escape sequences that undo it and the terminal settings
// from before are prepared while the console opens, so that a signal handler
// can put them back with nothing but tcsetattr and write.
#include "platform/terminal_console.h"

#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <string>

// Last, and without its function-like macros, which would clash with the
// standard library (erase, clear, move, timeout, ...).
#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "platform/key_decoder.h"

namespace platform {

namespace {

// ---------------------------------------------------------------------------
// Restoring the terminal from any context, signal handlers included.

// Enough for the reset strings of any terminal description.
constexpr std::size_t kResetCapacity = 512;

struct ResetSequence {
  char bytes[kResetCapacity];
  std::size_t length = 0;
};

// [0] is a plain ANSI sequence, in force until the terminal's own description
// has been read; [1] is built from that description.
ResetSequence g_reset[2];
volatile sig_atomic_t g_resetIndex = 0;
// Set while the terminal is in full-screen mode and needs restoring.
volatile sig_atomic_t g_armed = 0;
int g_outputFd = -1;
int g_inputFd = -1;
termios g_savedTermios;
bool g_haveSavedTermios = false;

constexpr int kHandledSignals[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                                   SIGABRT, SIGBUS,  SIGFPE, SIGILL};
constexpr int kSignalCount = static_cast<int>(std::size(kHandledSignals));
struct sigaction g_previousAction[kSignalCount];
bool g_installed[kSignalCount] = {};
std::terminate_handler g_previousTerminate = nullptr;

// Ending the program from outside. With a handler set, SIGTERM, SIGHUP and
// SIGINT only note the signal here; the console carries the end out where
// the program next waits for a key, after the handler has kept what it can.
volatile sig_atomic_t g_deferEnd = 0;
EndHandler g_endHandler;

bool IsEndRequest(int sig) {
  return sig == SIGTERM || sig == SIGHUP || sig == SIGINT;
}

void WriteAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t n = write(fd, bytes, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

// Async-signal-safe: only tcsetattr and write.
void RestoreTerminalNow() {
  if (!g_armed) return;
  g_armed = 0;
  const int saved = errno;
  const ResetSequence& reset = g_reset[g_resetIndex];
  if (g_outputFd >= 0) WriteAll(g_outputFd, reset.bytes, reset.length);
  if (g_haveSavedTermios && g_inputFd >= 0) tcsetattr(g_inputFd, TCSANOW, &g_savedTermios);
  errno = saved;
}

bool IsFaultSignal(int sig) {
  return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL;
}

void OnSignal(int sig, siginfo_t* info, void*) {
  // The first request to end is noted and acted on outside the handler,
  // where writing a file is safe; a second one while it waits ends the
  // program at once.
  if (g_deferEnd && g_armed && IsEndRequest(sig) && g_pendingEndSignal == 0) {
    g_pendingEndSignal = sig;
    return;
  }
  RestoreTerminalNow();
  for (int i = 0; i < kSignalCount; ++i) {
    if (kHandledSignals[i] == sig) {
      sigaction(sig, &g_previousAction[i], nullptr);
      break;
    }
  }
  // A fault raised by the processor happens again when the handler returns,
  // now under the previous action (the default one ends the process with a
  // core, a sanitizer's reports it). Anything sent by a process is sent again;
  // the handler runs with SA_NODEFER, so it is delivered at once.
  const bool fromProcessor = IsFaultSignal(sig) && info != nullptr && info->si_code > 0;
  if (!fromProcessor) raise(sig);
}

[[noreturn]] void OnTerminate() {
  RestoreTerminalNow();
  if (g_previousTerminate != nullptr) g_previousTerminate();
  std::abort();
}

void OnExit() {
  RestoreTerminalNow();
}

void InstallHandlers() {
  for (int i = 0; i < kSignalCount; ++i) {
    struct sigaction previous;
    if (sigaction(kHandledSignals[i], nullptr, &previous) != 0) continue;
    // A signal the parent chose to ignore (nohup) stays ignored.
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) continue;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = OnSignal;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    if (sigaction(kHandledSignals[i], &action, &g_previousAction[i]) == 0) g_installed[i] = true;
  }
  g_previousTerminate = std::set_terminate(OnTerminate);
  static bool atExitRegistered = false;
  if (!atExitRegistered) atExitRegistered = std::atexit(OnExit) == 0;
}

void RemoveHandlers() {
  for (int i = 0; i < kSignalCount; ++i) {
    if (g_installed[i]) sigaction(kHandledSignals[i], &g_previousAction[i], nullptr);
    g_installed[i] = false;
  }
  std::set_terminate(g_previousTerminate);
  g_previousTerminate = nullptr;
}

void Append(ResetSequence& seq, const char* text) {
  if (text == nullptr) return;
  for (const char* p = text; *p != '\0'; ++p) {
    // Padding ("$<5>") is a delay for old hardware, not something to send.
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    if (seq.length < kResetCapacity) seq.bytes[seq.length++] = *p;
  }
}

// CAN first: it ends any escape sequence that a signal cut short.
constexpr char kCancel[] = "\x18";

void BuildGenericReset() {
  ResetSequence& seq = g_reset[0];
  seq.length = 0;
  Append(seq, kCancel);
  Append(seq, "\x1b[0m\x1b[?25h\x1b[?1l\x1b>\x1b[?1049l");
}

// Terminfo strings: a null or (char*)-1 result means the terminal has none.
const char* Capability(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return nullptr;
  return value;
}

void BuildTerminalReset() {
  ResetSequence& seq = g_reset[1];
  seq.length = 0;
  Append(seq, kCancel);
  Append(seq, Capability("sgr0"));
  Append(seq, Capability("op"));
  Append(seq, Capability("cnorm"));
  Append(seq, Capability("rmkx"));
  const char* leave = Capability("rmcup");
  if (leave != nullptr) {
    Append(seq, leave);
  } else {
    Append(seq, "\r\n");  // no alternate screen: at least start a fresh line
  }
  g_resetIndex = 1;
}

// ---------------------------------------------------------------------------
// Colours and glyphs.

// The console's colour numbers in the order of the ANSI palette: the console
// counts blue, green, red as bits 0, 1, 2, ANSI the other way round.
constexpr short kAnsiOf[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// Rough lightness of each console colour, to choose reverse video on a
// terminal without colours.
constexpr int kLightness[16] = {0, 1, 4, 5, 2, 3, 6, 10, 7, 8, 11, 12, 9, 10, 14, 15};

// The arms of the line characters 179..218 (up, down, left, right; any weight),
// used only where the terminal cannot show Unicode and single lines stand in.
constexpr std::uint8_t kUp = 8, kDown = 4, kLeftArm = 2, kRightArm = 1;
constexpr std::uint8_t kLineArms[40] = {
    kUp | kDown,                         // 179
    kUp | kDown | kLeftArm,              // 180
    kUp | kDown | kLeftArm,              // 181
    kUp | kDown | kLeftArm,              // 182
    kDown | kLeftArm,                    // 183
    kDown | kLeftArm,                    // 184
    kUp | kDown | kLeftArm,              // 185
    kUp | kDown,                         // 186
    kDown | kLeftArm,                    // 187
    kUp | kLeftArm,                      // 188
    kUp | kLeftArm,                      // 189
    kUp | kLeftArm,                      // 190
    kDown | kLeftArm,                    // 191
    kUp | kRightArm,                     // 192
    kUp | kLeftArm | kRightArm,          // 193
    kDown | kLeftArm | kRightArm,        // 194
    kUp | kDown | kRightArm,             // 195
    kLeftArm | kRightArm,                // 196
    kUp | kDown | kLeftArm | kRightArm,  // 197
    kUp | kDown | kRightArm,             // 198
    kUp | kDown | kRightArm,             // 199
    kUp | kRightArm,                     // 200
    kDown | kRightArm,                   // 201
    kUp | kLeftArm | kRightArm,          // 202
    kDown | kLeftArm | kRightArm,        // 203
    kUp | kDown | kRightArm,             // 204
    kLeftArm | kRightArm,                // 205
    kUp | kDown | kLeftArm | kRightArm,  // 206
    kUp | kLeftArm | kRightArm,          // 207
    kUp | kLeftArm | kRightArm,          // 208
    kDown | kLeftArm | kRightArm,        // 209
    kDown | kLeftArm | kRightArm,        // 210
    kUp | kRightArm,                     // 211
    kUp | kRightArm,                     // 212
    kDown | kRightArm,                   // 213
    kDown | kRightArm,                   // 214
    kUp | kDown | kLeftArm | kRightArm,  // 215
    kUp | kDown | kLeftArm | kRightArm,  // 216
    kUp | kLeftArm,                      // 217
    kDown | kRightArm,                   // 218
};

const cchar_t* LineGlyph(std::uint8_t arms) {
  switch (arms) {
    case kUp | kDown:
      return WACS_VLINE;
    case kLeftArm | kRightArm:
      return WACS_HLINE;
    case kDown | kRightArm:
      return WACS_ULCORNER;
    case kDown | kLeftArm:
      return WACS_URCORNER;
    case kUp | kRightArm:
      return WACS_LLCORNER;
    case kUp | kLeftArm:
      return WACS_LRCORNER;
    case kUp | kDown | kRightArm:
      return WACS_LTEE;
    case kUp | kDown | kLeftArm:
      return WACS_RTEE;
    case kDown | kLeftArm | kRightArm:
      return WACS_TTEE;
    case kUp | kLeftArm | kRightArm:
      return WACS_BTEE;
    default:
      return WACS_PLUS;
  }
}

// Where no UTF-8 locale can be had: the line characters in the terminal's own
// line set, the shades and blocks likewise, the rest of the upper half as "?".
const cchar_t* FallbackGlyph(std::uint8_t ch) {
  if (ch >= 179 && ch <= 218) return LineGlyph(kLineArms[ch - 179]);
  switch (ch) {
    case 176:
    case 177:
    case 178:
      return WACS_CKBOARD;
    case 219:
    case 220:
    case 221:
    case 222:
    case 223:
    case 254:
      return WACS_BLOCK;
    case 248:
      return WACS_DEGREE;
    case 241:
      return WACS_PLMINUS;
    case 249:
    case 250:
    case 7:
      return WACS_BULLET;
    case 24:
      return WACS_UARROW;
    case 25:
      return WACS_DARROW;
    case 26:
      return WACS_RARROW;
    case 27:
      return WACS_LARROW;
    default:
      return nullptr;
  }
}

bool CodesetIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr) return false;
  std::string name;
  for (const char* p = codeset; *p != '\0'; ++p) {
    if (*p != '-' && *p != '_')
      name += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  }
  return name == "UTF8";
}

// Chooses the character set for the terminal: the user's, when it is UTF-8 or
// a deliberate other one; a UTF-8 locale when the user's is the bare C one
// (the usual state of a container or a cron job, on a terminal that does UTF-8).
bool SelectUtf8Locale() {
  if (std::setlocale(LC_CTYPE, "") != nullptr && CodesetIsUtf8()) return true;
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const bool bare =
      current == nullptr || std::strcmp(current, "C") == 0 || std::strcmp(current, "POSIX") == 0;
  if (!bare) return false;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8", "en_US.utf8"}) {
    if (std::setlocale(LC_CTYPE, name) != nullptr && CodesetIsUtf8()) return true;
  }
  std::setlocale(LC_CTYPE, "C");
  return false;
}

// ---------------------------------------------------------------------------
// Keys.

// How long to wait for the rest of a key's byte sequence once its first byte
// has come. Curses has already waited its escape delay before it gives up a
// lone Esc, so this only covers a sequence split in transit.
constexpr int kFollowMs = 10;
constexpr int kEscDelayMs = 25;
// How often a wait for a key looks for a request to end the program that a
// signal left (the signal itself usually cuts the wait short).
constexpr int kEndCheckMs = 200;

int MapCursesKey(int ch) {
  if (ch >= KEY_F(1) && ch <= KEY_F(10)) return keys::kF1 - (ch - KEY_F(1));
  switch (ch) {
    case KEY_UP:
      return keys::kUp;
    case KEY_DOWN:
      return keys::kDown;
    case KEY_LEFT:
      return keys::kLeft;
    case KEY_RIGHT:
      return keys::kRight;
    case KEY_HOME:
    case KEY_A1:
    case KEY_FIND:  // ESC [ 1 ~, what many terminals send for Home
      return keys::kHome;
    case KEY_END:
    case KEY_C1:
    case KEY_SELECT:  // ESC [ 4 ~
      return keys::kEnd;
    case KEY_PPAGE:
    case KEY_A3:
      return keys::kPgUp;
    case KEY_NPAGE:
    case KEY_C3:
      return keys::kPgDn;
    case KEY_IC:
      return keys::kIns;
    case KEY_DC:
      return keys::kDel;
    case KEY_BACKSPACE:
      return keys::kBackspace;
    case KEY_ENTER:
      return keys::kEnter;
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------

class TerminalConsole;
TerminalConsole* g_active = nullptr;

class TerminalConsole final : public BufferedConsole {
 public:
  TerminalConsole() = default;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;
  ~TerminalConsole() override { Close(); }

  bool Open();

  int ReadKey() override;
  bool KeyWaiting() override;
  void Flush() override { Present(); }
  bool WriteToTerminal(std::string_view bytes) override;
  std::string QueryTerminal(std::string_view query, std::string_view terminator,
                            int timeoutMs) override;
  void RepaintAll() override;

 protected:
  // Each change reaches the terminal at once, unless the window is too small
  // to show it; the whole screen is painted again when it is large enough.
  void CellChanged(int col, int row) override {
    if (!tooSmall_) PaintCell(col, row);
  }
  void CursorChanged() override {
    if (!tooSmall_) ApplyCursor();
  }

 private:
  enum class ColourMode { kSixteen, kEight, kNone };

  void Close();
  bool OpenTerminalFiles();
  void CloseTerminalFiles();
  void ChooseColourMode();
  void DisableFlowControl();
  void Look(const Cell& cell, attr_t& attr, short& pair);
  short PairFor(short fg, short bg);
  void PaintCell(int col, int row);
  void RedrawAll();
  void ShowEnlargeMessage();
  void ApplyCursor();
  void Present();
  void OnResize();
  bool SizeTooSmall() const { return LINES < kConsoleRows || COLS < kConsoleColumns; }

  int NextInput(int timeoutMs);
  int WaitForInput();
  void CarryOutEndRequest();
  int FollowInput();
  void Dispatch(int ch);
  int Decode(int ch);
  [[noreturn]] void TerminalGone();

  SCREEN* screen_ = nullptr;
  FILE* outFile_ = nullptr;
  FILE* inFile_ = nullptr;
  int ttyFd_ = -1;  // /dev/tty, opened when standard input or output is not the terminal
  std::string savedLocale_;
  bool utf8_ = false;
  bool sgrMouse_ = false;  // the terminal's mouse key is the SGR report's start
  ColourMode colourMode_ = ColourMode::kNone;
  std::array<short, 256> pairs_{};  // terminal colour pair of (fg * 16 + bg); 0 = none yet
  int nextPair_ = 1;

  bool tooSmall_ = false;
  std::deque<int> pending_;
  int failedReads_ = 0;
};

bool TerminalConsole::OpenTerminalFiles() {
  const bool inTty = isatty(STDIN_FILENO) != 0;
  const bool outTty = isatty(STDOUT_FILENO) != 0;
  if (!inTty || !outTty) {
    ttyFd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (ttyFd_ < 0) return false;
  }
  g_inputFd = inTty ? STDIN_FILENO : ttyFd_;
  g_outputFd = outTty ? STDOUT_FILENO : ttyFd_;
  if (inTty && outTty) {
    inFile_ = stdin;
    outFile_ = stdout;
    return true;
  }
  inFile_ = inTty ? stdin : fdopen(dup(ttyFd_), "r");
  outFile_ = outTty ? stdout : fdopen(dup(ttyFd_), "w");
  return inFile_ != nullptr && outFile_ != nullptr;
}

void TerminalConsole::CloseTerminalFiles() {
  if (inFile_ != nullptr && inFile_ != stdin) std::fclose(inFile_);
  if (outFile_ != nullptr && outFile_ != stdout) std::fclose(outFile_);
  inFile_ = outFile_ = nullptr;
  if (ttyFd_ >= 0) close(ttyFd_);
  ttyFd_ = -1;
  g_inputFd = g_outputFd = -1;
}

bool TerminalConsole::Open() {
  const char* locale = std::setlocale(LC_CTYPE, nullptr);
  savedLocale_ = locale != nullptr ? locale : "C";
  if (!OpenTerminalFiles()) {
    CloseTerminalFiles();
    return false;
  }
  utf8_ = SelectUtf8Locale();

  g_haveSavedTermios = tcgetattr(g_inputFd, &g_savedTermios) == 0;
  BuildGenericReset();
  g_resetIndex = 0;
  // The handlers go in before curses starts, so that curses, which only
  // catches signals still at their default, leaves them to us.
  g_armed = 1;
  InstallHandlers();

  screen_ = newterm(nullptr, outFile_, inFile_);
  // A terminal that cannot place the cursor cannot show the screens.
  if (screen_ == nullptr || Capability("cup") == nullptr) {
    if (screen_ == nullptr) g_armed = 0;  // nothing was changed yet
    Close();
    return false;
  }
  set_term(screen_);
  BuildTerminalReset();
  const char* mouse = Capability("kmous");
  sgrMouse_ = mouse != nullptr && std::strcmp(mouse, "\x1b[<") == 0;

  cbreak();
  noecho();
  nonl();
  DisableFlowControl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  idlok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  mousemask(0, nullptr);
  set_escdelay(kEscDelayMs);
  ChooseColourMode();

  tooSmall_ = SizeTooSmall();
  if (tooSmall_) {
    ShowEnlargeMessage();
  } else {
    RedrawAll();
  }
  Present();
  return true;
}

// Ctrl-S and Ctrl-Q are keys like any other while the program runs: with the
// terminal's flow control on, a stray Ctrl-S would freeze the screen until
// Ctrl-Q, which few users know. The settings saved at start-up, which the way
// out puts back, keep it on for the shell.
//
// Ctrl-C and Ctrl-\ are keys too: as the terminal's interrupt and quit
// characters they would end the program from any screen and lose every
// unsaved edit. Ctrl-Z still suspends it.
void TerminalConsole::DisableFlowControl() {
  termios modes{};
  if (g_inputFd < 0 || tcgetattr(g_inputFd, &modes) != 0) return;
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
  modes.c_cc[VINTR] = _POSIX_VDISABLE;
  modes.c_cc[VQUIT] = _POSIX_VDISABLE;
  if (tcsetattr(g_inputFd, TCSANOW, &modes) == 0) def_prog_mode();  // curses keeps this mode
}

void TerminalConsole::Close() {
  if (screen_ != nullptr) {
    // endwin puts the terminal back itself; only if it fails is the prepared
    // sequence needed.
    if (endwin() != ERR) g_armed = 0;
    delscreen(screen_);
    screen_ = nullptr;
  }
  RestoreTerminalNow();
  RemoveHandlers();
  CloseTerminalFiles();
  g_haveSavedTermios = false;
  if (!savedLocale_.empty()) std::setlocale(LC_CTYPE, savedLocale_.c_str());
  savedLocale_.clear();
  if (g_active == this) g_active = nullptr;
}

void TerminalConsole::ChooseColourMode() {
  colourMode_ = ColourMode::kNone;
  if (!has_colors() || start_color() == ERR) return;
  if (COLORS >= 16) {
    colourMode_ = ColourMode::kSixteen;
  } else if (COLORS >= 8) {
    colourMode_ = ColourMode::kEight;
  }
}

short TerminalConsole::PairFor(short fg, short bg) {
  const int index = fg * 16 + bg;
  if (pairs_[index] != 0) return pairs_[index];
  if (nextPair_ < COLOR_PAIRS && nextPair_ <= 255 &&
      init_pair(static_cast<short>(nextPair_), fg, bg) != ERR) {
    pairs_[index] = static_cast<short>(nextPair_++);
    return pairs_[index];
  }
  // Out of pairs (a terminal with 8 colours has 63): keep the background,
  // which matters more for the look of a screen than the letters.
  for (int f = 0; f < 16; ++f) {
    if (pairs_[f * 16 + bg] != 0) return pairs_[f * 16 + bg];
  }
  return 0;
}

void TerminalConsole::Look(const Cell& cell, attr_t& attr, short& pair) {
  attr = A_NORMAL;
  pair = 0;
  switch (colourMode_) {
    case ColourMode::kSixteen:
      pair = PairFor(kAnsiOf[cell.fg], kAnsiOf[cell.bg]);
      break;
    case ColourMode::kEight:
      // Bold makes the bright letters; a bright background shows dark.
      pair = PairFor(kAnsiOf[cell.fg & 7], kAnsiOf[cell.bg & 7]);
      if (cell.fg >= 8) attr |= A_BOLD;
      break;
    case ColourMode::kNone:
      if (kLightness[cell.bg] > kLightness[cell.fg]) {
        attr |= A_REVERSE;
      } else if (cell.fg >= 8) {
        attr |= A_BOLD;
      }
      break;
  }
}

void TerminalConsole::PaintCell(int col, int row) {
  const Cell cell = CellAt(col, row);
  attr_t attr;
  short pair;
  Look(cell, attr, pair);
  cchar_t glyph;
  wchar_t text[CCHARW_MAX + 1] = {};
  const char32_t unicode = Cp437ToUnicode(cell.ch);
  bool done = false;
  if (utf8_ || (unicode >= 0x20 && unicode < 0x7F)) {
    text[0] = static_cast<wchar_t>(unicode);
    done = setcchar(&glyph, text, attr, pair, nullptr) != ERR;
  } else if (const cchar_t* line = FallbackGlyph(cell.ch); line != nullptr) {
    attr_t lineAttr;
    short linePair;
    done = getcchar(line, text, &lineAttr, &linePair, nullptr) != ERR &&
           setcchar(&glyph, text, lineAttr | attr, pair, nullptr) != ERR;
  } else {
    // Characters the locale's own set has (Latin-1 letters, say) show as such.
    char multibyte[MB_LEN_MAX];
    if (std::wctomb(multibyte, static_cast<wchar_t>(unicode)) > 0) {
      text[0] = static_cast<wchar_t>(unicode);
      done = setcchar(&glyph, text, attr, pair, nullptr) != ERR;
    }
  }
  if (!done) {
    text[0] = L'?';
    text[1] = 0;
    setcchar(&glyph, text, attr, pair, nullptr);
  }
  // Placing a cell never advances or wraps the window cursor, so the last
  // cell of the screen is written like any other and nothing scrolls.
  wmove(stdscr, row - 1, col - 1);
  wadd_wchnstr(stdscr, &glyph, 1);
}

void TerminalConsole::ApplyCursor() {
  // The usual shapes are a line or two at the bottom of the cell; a taller
  // one asks for the terminal's block cursor.
  const CursorShape shape = CurrentCursorShape();
  const int visibility = !CursorVisible() ? 0 : (shape.end - shape.start >= 3 ? 2 : 1);
  if (curs_set(visibility) == ERR && visibility == 2) curs_set(1);
}

void TerminalConsole::RedrawAll() {
  werase(stdscr);
  for (int r = 1; r <= kConsoleRows; ++r) {
    for (int c = 1; c <= kConsoleColumns; ++c) PaintCell(c, r);
  }
  ApplyCursor();
  // Repaint the terminal whole, not only what curses believes has changed:
  // after a resize the terminal may hold anything.
  clearok(curscr, TRUE);
}

void TerminalConsole::ShowEnlargeMessage() {
  char message[128];
  std::snprintf(message, sizeof message,
                "Please enlarge this window to at least %d x %d (now %dx%d)", kConsoleColumns,
                kConsoleRows, COLS, LINES);
  curs_set(0);
  werase(stdscr);
  wattrset(stdscr, A_NORMAL);
  // Broken between words into lines as wide as the window; a word wider than
  // the window is broken where it must be.
  const int width = std::max(COLS, 1);
  const std::string_view text(message);
  std::size_t start = 0;
  for (int line = 0; line < LINES && start < text.size(); ++line) {
    std::size_t end = std::min(text.size(), start + static_cast<std::size_t>(width));
    if (end < text.size()) {
      const std::size_t blank = text.rfind(' ', end);
      if (blank != std::string_view::npos && blank > start) end = blank;
    }
    mvwaddnstr(stdscr, line, 0, message + start, static_cast<int>(end - start));
    start = end;
    while (start < text.size() && text[start] == ' ') ++start;
  }
  clearok(curscr, TRUE);
}

void TerminalConsole::Present() {
  if (!tooSmall_) wmove(stdscr, CursorRow() - 1, std::min(CursorColumn(), kConsoleColumns) - 1);
  wrefresh(stdscr);
}

bool TerminalConsole::WriteToTerminal(std::string_view bytes) {
  if (g_outputFd < 0 || tooSmall_) return false;
  Present();
  WriteAll(g_outputFd, bytes.data(), bytes.size());
  return true;
}

std::string TerminalConsole::QueryTerminal(std::string_view query, std::string_view terminator,
                                           int timeoutMs) {
  std::string answer;
  if (g_outputFd < 0 || g_inputFd < 0) return answer;
  Present();
  WriteAll(g_outputFd, query.data(), query.size());
  // The answer is read straight from the terminal, while curses waits.
  for (int waited = 0; waited < timeoutMs;) {
    pollfd p{g_inputFd, POLLIN, 0};
    const int ready = poll(&p, 1, 10);
    if (ready <= 0) {
      waited += 10;
      continue;
    }
    char buf[256];
    const ssize_t n = read(g_inputFd, buf, sizeof buf);
    if (n <= 0) break;
    answer.append(buf, static_cast<std::size_t>(n));
    // The terminator ends the last control sequence of the answer (an earlier
    // answer's text may hold the same character).
    const std::size_t last = answer.rfind("\x1b[");
    if (!terminator.empty() && last != std::string::npos &&
        answer.find(terminator, last) != std::string::npos) {
      break;
    }
    if (answer.size() > 4096) break;
  }
  return answer;
}

void TerminalConsole::RepaintAll() {
  if (tooSmall_) return;
  RedrawAll();
  Present();
}

void TerminalConsole::OnResize() {
  const bool small = SizeTooSmall();
  if (small) {
    tooSmall_ = true;
    ShowEnlargeMessage();
  } else {
    tooSmall_ = false;
    RedrawAll();
  }
  Present();
}

int TerminalConsole::NextInput(int timeoutMs) {
  wtimeout(stdscr, timeoutMs);
  errno = 0;
  return wgetch(stdscr);
}

// The next byte of a key's sequence, or ERR when none comes in time. A resize
// in the middle ends the sequence.
int TerminalConsole::FollowInput() {
  const int ch = NextInput(kFollowMs);
  if (ch != KEY_RESIZE) return ch;
  OnResize();
  return ERR;
}

// A terminal that keeps answering reads with nothing has gone (its window was
// closed with the hangup ignored): waiting on it would spin for ever.
void TerminalConsole::TerminalGone() {
  RestoreTerminalNow();
  raise(SIGHUP);
  std::_Exit(128 + SIGHUP);
}

// A noted request to end the program: the handler keeps what it can while
// the screen is still up, then the terminal is restored, its message goes to
// standard error, and the signal ends the process as it would have at once.
void TerminalConsole::CarryOutEndRequest() {
  const int sig = g_pendingEndSignal;
  if (sig == 0) return;
  std::string message;
  if (g_endHandler) {
    try {
      message = g_endHandler(sig);
    } catch (...) {
      message = "quelma3: the unsaved inputs could not be saved";
    }
  }
  Close();
  if (!message.empty()) {
    message += '\n';
    WriteAll(STDERR_FILENO, message.data(), message.size());
  }
  signal(sig, SIG_DFL);
  raise(sig);
  std::_Exit(128 + sig);
}

// Waits for input in slices, so that a request to end the program that came
// in meanwhile is carried out soon even where a read would go on waiting.
// A terminal that stays readable while curses reads nothing from it has gone
// (its window was closed with the hangup ignored).
int TerminalConsole::WaitForInput() {
  for (;;) {
    CarryOutEndRequest();
    const int ch = NextInput(0);
    if (ch != ERR) {
      failedReads_ = 0;
      return ch;
    }
    pollfd p{g_inputFd, POLLIN, 0};
    const int ready = poll(&p, 1, kEndCheckMs);
    if (ready > 0 && ++failedReads_ >= 100) TerminalGone();
  }
}

int TerminalConsole::ReadKey() {
  for (;;) {
    if (!pending_.empty()) {
      const int key = pending_.front();
      pending_.pop_front();
      return key;
    }
    Present();
    Dispatch(WaitForInput());
  }
}

bool TerminalConsole::KeyWaiting() {
  CarryOutEndRequest();
  if (!pending_.empty()) return true;
  Present();
  for (int ch = NextInput(0); ch != ERR; ch = NextInput(0)) Dispatch(ch);
  return !pending_.empty();
}

void TerminalConsole::Dispatch(int ch) {
  if (ch == KEY_RESIZE) {
    OnResize();
    return;
  }
  const int key = Decode(ch);
  // Keys typed while the window is too small are not meant for the screen
  // the user cannot see.
  if (key != 0 && !tooSmall_) pending_.push_back(key);
}

// The keys of what the terminal sends, decoded by the one pure decoder; the
// bytes of a sequence after its first come from the terminal with a short
// wait each.
int TerminalConsole::Decode(int ch) {
  class FollowingInput final : public KeyInput {
   public:
    explicit FollowingInput(TerminalConsole& console) : console_(console) {}
    int Next() override {
      const int next = console_.FollowInput();
      return next == ERR ? kNoInput : next;
    }
    void Unget(int input) override { ungetch(input); }

   private:
    TerminalConsole& console_;
  };
  KeyDecoderSettings settings;
  settings.utf8 = utf8_;
  settings.sgrMouse = sgrMouse_;
  settings.mouseKey = KEY_MOUSE;
  settings.libraryKey = MapCursesKey;
  FollowingInput input(*this);
  return DecodeKey(ch, input, settings);
}
static_assert(ERR == kNoInput, "the library's 'nothing came' is the decoder's");
static_assert(KEY_MIN >= kLibraryKeyBase, "the library's keys are above every byte");

}  // namespace

void SetEndHandler(EndHandler handler) {
  g_endHandler = std::move(handler);
  g_deferEnd = g_endHandler ? 1 : 0;
}

std::unique_ptr<Console> OpenTerminalConsole() {
  if (g_active != nullptr) return nullptr;
  auto console = std::make_unique<TerminalConsole>();
  if (!console->Open()) return nullptr;
  g_active = console.get();
  return console;
}

}  // namespace platform
