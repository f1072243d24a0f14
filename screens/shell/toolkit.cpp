#include "screens/shell/toolkit.h"

#include <algorithm>
#include <string>
#include <vector>

namespace shell {

namespace {

using platform::kConsoleColumns;
using platform::kConsoleRows;

constexpr std::size_t kMaxText = 80;
constexpr int kMaxMenuItems = 15;
constexpr std::uint8_t kNoCharacter = 254;  // the filled square

// Arms of the code page 437 line characters 179..218 as (up, down, left, right).
struct LineChar {
  std::uint8_t ch;
  int up, down, left, right;
};
constexpr LineChar kLineChars[] = {
    {179, 1, 1, 0, 0}, {180, 1, 1, 1, 0}, {181, 1, 1, 2, 0}, {182, 2, 2, 1, 0}, {183, 0, 2, 1, 0},
    {184, 0, 1, 2, 0}, {185, 2, 2, 2, 0}, {186, 2, 2, 0, 0}, {187, 0, 2, 2, 0}, {188, 2, 0, 2, 0},
    {189, 2, 0, 1, 0}, {190, 1, 0, 2, 0}, {191, 0, 1, 1, 0}, {192, 1, 0, 0, 1}, {193, 1, 0, 1, 1},
    {194, 0, 1, 1, 1}, {195, 1, 1, 0, 1}, {196, 0, 0, 1, 1}, {197, 1, 1, 1, 1}, {198, 1, 1, 0, 2},
    {199, 2, 2, 0, 1}, {200, 2, 0, 0, 2}, {201, 0, 2, 0, 2}, {202, 2, 0, 2, 2}, {203, 0, 2, 2, 2},
    {204, 2, 2, 0, 2}, {205, 0, 0, 2, 2}, {206, 2, 2, 2, 2}, {207, 1, 0, 2, 2}, {208, 2, 0, 1, 1},
    {209, 0, 1, 2, 2}, {210, 0, 2, 1, 1}, {211, 2, 0, 0, 1}, {212, 1, 0, 0, 2}, {213, 0, 1, 0, 2},
    {214, 0, 2, 0, 1}, {215, 2, 2, 1, 1}, {216, 1, 1, 2, 2}, {217, 1, 0, 1, 0}, {218, 0, 1, 0, 1},
};

constexpr std::uint8_t Arms(int up, int down, int left, int right) {
  return static_cast<std::uint8_t>((down << kArmDownShift) | (left << kArmLeftShift) |
                                   (right << kArmRightShift) | (up << kArmUpShift));
}

int ArmOf(std::uint8_t arms, int shift) {
  return (arms >> shift) & 3;
}

std::uint8_t WithArm(std::uint8_t arms, int shift, int weight) {
  return static_cast<std::uint8_t>((arms & ~(3 << shift)) | (weight << shift));
}

std::string_view Cut(std::string_view text, std::size_t length = kMaxText) {
  return text.substr(0, std::min(text.size(), length));
}

int Length(std::string_view text) {
  return static_cast<int>(text.size());
}

bool InsideScreen(int row, int col) {
  return row >= 1 && row <= kConsoleRows && col >= 1 && col <= kConsoleColumns;
}

// The arms recorded at a cell, none off the screen.
std::uint8_t RecordedArms(const Toolkit& tk, int row, int col) {
  if (!InsideScreen(row, col)) return 0;
  return tk.ArmsOfChar[tk.ScreenLines[row][col]];
}

void DrawLineCell(Toolkit& tk, int row, int col, std::uint8_t arms) {
  const std::uint8_t ch = tk.CharOfArms[arms];
  const char text[1] = {static_cast<char>(ch)};
  WriteAt(tk, col, row, std::string_view(text, 1));
  tk.ScreenLines[row][col] = ch;
}

}  // namespace

void InitScreenToolkit(Toolkit& tk) {
  tk.ArmsOfChar.fill(0);
  tk.CharOfArms.fill(kNoCharacter);
  for (const LineChar& lc : kLineChars) {
    const std::uint8_t arms = Arms(lc.up, lc.down, lc.left, lc.right);
    tk.ArmsOfChar[lc.ch] = arms;
    tk.CharOfArms[arms] = lc.ch;
  }
  // A cell with one arm only is the straight line of that arm's weight.
  for (int weight = 1; weight <= 2; ++weight) {
    const std::uint8_t vertical = weight == 1 ? 179 : 186;
    const std::uint8_t horizontal = weight == 1 ? 196 : 205;
    tk.CharOfArms[Arms(weight, 0, 0, 0)] = vertical;
    tk.CharOfArms[Arms(0, weight, 0, 0)] = vertical;
    tk.CharOfArms[Arms(0, 0, weight, 0)] = horizontal;
    tk.CharOfArms[Arms(0, 0, 0, weight)] = horizontal;
  }
  tk.LineStyle = 1;
  tk.CursorShape =
      tk.MonochromeDisplay ? platform::CursorShape{12, 13} : platform::CursorShape{6, 7};
  ClearScreen(tk);
}

void UseNormalColours(Toolkit& tk) {
  tk.console->SetColours(platform::kYellow, platform::kBlue);
}

void UseReverseColours(Toolkit& tk) {
  tk.console->SetColours(platform::kBlack, platform::kLightGrey);
}

void SetCursorHidden(Toolkit& tk, bool hide) {
  tk.console->SetCursorVisible(!hide, tk.CursorShape);
}

void ReadKeyCode(Toolkit& tk) {
  tk.console->Flush();
  int code = tk.console->ReadKey();
  // A console that still delivers an extended key as 0 and then its scan code.
  if (code == 0 && tk.console->KeyWaiting()) {
    const int scan = tk.console->ReadKey();
    code = scan < 0 ? scan : -scan;
  }
  if (code < 0) {
    tk.LastChar = static_cast<std::uint8_t>(-code);
  } else {
    tk.LastChar = static_cast<std::uint8_t>(code);
  }
  tk.LastKey = static_cast<std::int16_t>(code);
}

void ClearScreen(Toolkit& tk) {
  UseNormalColours(tk);
  tk.console->Clear(1, 1, kConsoleRows, kConsoleColumns);
  tk.console->MoveTo(1, 1);
  for (auto& row : tk.ScreenLines) row.fill(0);
  tk.FooterText.clear();
  SetCursorHidden(tk, true);
}

void ClearArea(Toolkit& tk, int top, int left, int bottom, int right) {
  UseNormalColours(tk);
  tk.console->Clear(top, left, bottom, right);
  SetCursorHidden(tk, true);
  for (int r = std::max(top, 1); r <= std::min(bottom, kConsoleRows); ++r) {
    for (int c = std::max(left, 1); c <= std::min(right, kConsoleColumns); ++c) {
      tk.ScreenLines[r][c] = 0;
    }
  }
}

std::uint8_t ArmsAt(const Toolkit& tk, int row, int col) {
  const int down = ArmOf(RecordedArms(tk, row + 1, col), kArmUpShift);
  const int left = ArmOf(RecordedArms(tk, row, col - 1), kArmRightShift);
  const int right = ArmOf(RecordedArms(tk, row, col + 1), kArmLeftShift);
  const int up = ArmOf(RecordedArms(tk, row - 1, col), kArmDownShift);
  return Arms(up, down, left, right);
}

// A line that runs off the screen is drawn where it lies on it, and its last
// cell on the screen still reaches on towards the part beyond.
void DrawHorizontalLine(Toolkit& tk, int row, int fromCol, int toCol) {
  if (row < 1 || row > kConsoleRows) return;
  for (int c = std::max(fromCol, 1); c <= std::min(toCol, kConsoleColumns); ++c) {
    std::uint8_t arms = ArmsAt(tk, row, c);
    if (c != toCol && (ArmOf(arms, kArmRightShift) & tk.LineStyle) == 0) {
      arms = WithArm(arms, kArmRightShift, tk.LineStyle);
    }
    DrawLineCell(tk, row, c, arms);
  }
}

void DrawVerticalLine(Toolkit& tk, int col, int fromRow, int toRow) {
  if (col < 1 || col > kConsoleColumns) return;
  for (int r = std::max(fromRow, 1); r <= std::min(toRow, kConsoleRows); ++r) {
    std::uint8_t arms = ArmsAt(tk, r, col);
    if (r != toRow && (ArmOf(arms, kArmDownShift) & tk.LineStyle) == 0) {
      arms = WithArm(arms, kArmDownShift, tk.LineStyle);
    }
    DrawLineCell(tk, r, col, arms);
  }
}

void DrawBox(Toolkit& tk, int top, int left, int bottom, int right) {
  DrawHorizontalLine(tk, top, left, right);
  DrawHorizontalLine(tk, bottom, left, right);
  DrawVerticalLine(tk, left, top, bottom);
  DrawVerticalLine(tk, right, top, bottom);
}

void WriteText(Toolkit& tk, std::string_view text) {
  tk.console->Write(Cut(text));
}

// Text placed partly or wholly off the screen is clipped to it, never moved
// onto it: a console clamps the cursor to the screen, which would put the text
// on the wrong cells.
void WriteAt(Toolkit& tk, int col, int row, std::string_view text) {
  text = Cut(text);
  if (row < 1 || row > kConsoleRows || col > kConsoleColumns) return;
  if (col < 1) {
    const std::size_t hidden = static_cast<std::size_t>(1 - col);
    if (hidden >= text.size()) return;
    text.remove_prefix(hidden);
    col = 1;
  }
  tk.console->MoveTo(col, row);
  tk.console->Write(text);
}

void WriteField(Toolkit& tk, std::string_view text, int col, int row, int width, bool normal) {
  if (normal) {
    UseNormalColours(tk);
  } else {
    UseReverseColours(tk);
  }
  const int blanks = std::clamp(width, 0, kConsoleColumns);
  WriteAt(tk, col, row, std::string(static_cast<std::size_t>(blanks), ' '));
  WriteAt(tk, col, row, text);
}

void ShowFooter(Toolkit& tk, std::string_view text) {
  std::string footer;
  if (!text.empty()) {
    footer = " ";
    footer += text;
    footer += ' ';
    footer = std::string(Cut(footer));
  }
  const int oldLength = Length(tk.FooterText);
  if (Length(footer) < oldLength) {
    // Put back the line under the part of the old footer the new one leaves.
    UseNormalColours(tk);
    tk.LineStyle = 1;
    DrawHorizontalLine(tk, kConsoleRows, (78 - oldLength) / 2, (oldLength + 82) / 2);
  }
  UseReverseColours(tk);
  WriteAt(tk, (82 - Length(footer)) / 2, kConsoleRows, footer);
  tk.FooterText = footer;
}

CharSet MakeCharSet(std::string_view characters) {
  CharSet set{};
  for (char c : characters) set[static_cast<unsigned char>(c)] = true;
  return set;
}

void EditLine(Toolkit& tk, std::string& text, int col, int row, int maxLength,
              const CharSet& allowed) {
  const std::size_t capacity = static_cast<std::size_t>(std::max(maxLength, 0));
  std::string buffer;
  auto reset = [&] {
    UseReverseColours(tk);
    WriteAt(tk, col, row, std::string(std::min<std::size_t>(capacity, kMaxText), ' '));
    tk.console->MoveTo(col, row);
    buffer.clear();
  };
  reset();
  SetCursorHidden(tk, false);
  // Ctrl-C and Ctrl-\ neither end the entry nor type anything.
  while (tk.LastKey == platform::keys::kDel || tk.LastKey == platform::keys::kBackspace ||
         tk.LastKey == platform::keys::kCtrlC || tk.LastKey == platform::keys::kCtrlBackslash ||
         tk.LastKey > 31) {
    if (tk.LastKey == platform::keys::kDel) {
      reset();
    } else if (tk.LastKey == platform::keys::kBackspace) {
      if (!buffer.empty()) {
        // The cursor's place follows from the buffer, so this also holds where
        // a console cannot put its cursor past the last column.
        buffer.pop_back();
        const int at = col + Length(buffer);
        WriteAt(tk, at, row, " ");
        tk.console->MoveTo(at, row);
      }
    } else if (allowed[tk.LastChar] && buffer.size() < capacity) {
      const int at = col + Length(buffer);
      buffer += static_cast<char>(tk.LastChar);
      WriteAt(tk, at, row, std::string_view(&buffer.back(), 1));
    }
    ReadKeyCode(tk);
  }
  SetCursorHidden(tk, true);
  text = buffer;
}

namespace {

// A wrapped message's lines: its box (two columns wider on each side) then
// stays clear of the screen's frame on columns 1 and 79.
constexpr std::size_t kMessageWidth = 72;
constexpr std::size_t kMessageLines = 5;  // rows 11..15, the box on rows 10..16
constexpr std::size_t kStatusWidth = 59;  // inside the status window, columns 11..69

// A message longer than one line of the box, in lines of at most
// kMessageWidth: broken at the last blank that leaves the line at least half
// full, else after the last "/" of a path, else where the line is full. What
// would need more than kMessageLines keeps its end on the last line, behind
// "...", since that is where a message names its file.
std::vector<std::string> WrapMessage(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    if (lines.size() + 1 == kMessageLines || text.size() <= kMessageWidth) {
      lines.push_back(ShortenFromLeft(text, kMessageWidth));
      break;
    }
    std::size_t cut = text.substr(0, kMessageWidth + 1).rfind(' ');
    std::size_t next = cut + 1;
    if (cut == std::string_view::npos || cut < kMessageWidth / 2) {
      cut = text.substr(0, kMessageWidth).rfind('/');
      cut = (cut == std::string_view::npos || cut < kMessageWidth / 2) ? kMessageWidth : cut + 1;
      next = cut;
    }
    lines.emplace_back(text.substr(0, cut));
    text.remove_prefix(next);
  }
  return lines;
}

}  // namespace

std::string ShortenFromLeft(std::string_view text, std::size_t width) {
  if (text.size() <= width) return std::string(text);
  if (width <= 3) return std::string(text.substr(text.size() - width));
  return "..." + std::string(text.substr(text.size() - (width - 3)));
}

void ShowMessage(Toolkit& tk, std::string_view message) {
  const std::string converted = platform::Utf8ToCp437(message);
  // One line up to 75 characters; a longer message is wrapped, never cut, so
  // that the user learns the file name or the reason at its end.
  std::vector<std::string> lines;
  if (converted.size() <= 75) {
    lines.push_back(converted);
  } else {
    lines = WrapMessage(converted);
  }
  ClearScreen(tk);
  UseReverseColours(tk);
  tk.LineStyle = 1;
  DrawBox(tk, 1, 1, 25, 79);
  tk.LineStyle = 2;

  std::size_t width = 0;
  for (const std::string& line : lines) width = std::max(width, line.size());
  const int h = static_cast<int>(width) / 2;
  const int bottom = 11 + static_cast<int>(lines.size());

  UseNormalColours(tk);
  DrawBox(tk, 10, 38 - h, bottom, 42 + h);
  UseReverseColours(tk);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    std::string line = lines[k];
    if (lines.size() > 1) line.resize(width, ' ');
    WriteAt(tk, 40 - h, 11 + static_cast<int>(k), line);
  }

  UseNormalColours(tk);
  ShowFooter(tk, "Press Any Key To Continue");
  ReadKeyCode(tk);

  UseNormalColours(tk);
  tk.LineStyle = 1;
  const std::string blanks(static_cast<std::size_t>(2 * h + 5), ' ');
  for (int r = 10; r <= bottom; ++r) WriteAt(tk, 38 - h, r, blanks);
}

void ShowStatusWindow(Toolkit& tk, std::string_view headingText, std::string_view lineText,
                      bool fresh) {
  ShowStatusWindow(tk, "", headingText, lineText, fresh);
}

void ShowStatusWindow(Toolkit& tk, std::string_view leadIn, std::string_view name,
                      std::string_view lineText, bool fresh) {
  // A text wider than the window (a long file name) keeps its end.
  const std::string lead = platform::Utf8ToCp437(leadIn);
  const std::size_t room = lead.size() < kStatusWidth ? kStatusWidth - lead.size() : 0;
  const std::string heading = lead + ShortenFromLeft(platform::Utf8ToCp437(name), room);
  const std::string line = ShortenFromLeft(platform::Utf8ToCp437(lineText), kStatusWidth);
  if (fresh) {
    ClearScreen(tk);
    SetCursorHidden(tk, true);
    tk.LineStyle = 2;
    DrawBox(tk, 12, 10, 15, 70);
    tk.LineStyle = 1;
    DrawBox(tk, 1, 1, 25, 79);
  }
  if (!heading.empty()) {
    ClearArea(tk, 13, 11, 13, 69);
    WriteField(tk, heading, 40 - Length(heading) / 2, 13, Length(heading), true);
  }
  if (!line.empty()) {
    ClearArea(tk, 14, 11, 14, 69);
    WriteField(tk, line, 40 - Length(line) / 2, 14, Length(line), true);
  }
}

int WrapIndex(int a, int n) {
  if (a > n) return a - n;
  if (a > 0) return a;
  return n + a;
}

void SelectFromMenu(Toolkit& tk, int& choice, std::string_view menu) {
  ClearScreen(tk);

  // Title, items, and for each item whether a separator line follows it.
  std::string title;
  std::vector<std::string> items;
  std::vector<bool> separatorAfter;
  bool first = true;
  std::size_t start = 0;
  while (start <= menu.size()) {
    std::size_t end = menu.find('/', start);
    if (end == std::string_view::npos) end = menu.size();
    const std::string_view field = menu.substr(start, end - start);
    const std::string stored(Cut(" " + std::string(field)));
    if (first) {
      title = stored;
      first = false;
    } else if (field.empty()) {
      if (!separatorAfter.empty()) separatorAfter.back() = true;
    } else if (static_cast<int>(items.size()) < kMaxMenuItems) {
      items.push_back(stored);
      separatorAfter.push_back(false);
    } else {
      break;  // the screen has room for 15 items; the rest are not shown
    }
    start = end + 1;
  }
  const int n = static_cast<int>(items.size());
  if (n == 0) {
    // Nothing to choose from: leave as with Esc.
    choice = -1;
    return;
  }
  int maxLen = Length(title);
  for (const std::string& item : items) maxLen = std::max(maxLen, Length(item));

  const int top = 14 - n;
  const int left = 36 - maxLen / 2;
  const int right = maxLen / 2 + 44;

  if (Length(title) > 5) {
    ClearScreen(tk);
    SetCursorHidden(tk, true);
    DrawHorizontalLine(tk, 25, 2, 79);
    tk.LineStyle = 2;
    DrawBox(tk, 2, 25, 4, 57);
    WriteAt(tk, (82 - Length(title)) / 2, 3, title);
  }
  DrawBox(tk, top + 1, left, top + 2 * n + 1, right);
  tk.LineStyle = 1;

  auto rowOf = [&](int k) { return top + 2 * k; };
  for (int k = 1; k <= n; ++k) {
    const int row = rowOf(k);
    WriteField(tk, items[k - 1], left + 6, row, maxLen, true);
    WriteAt(tk, left + 2 - k / 10, row, "[" + std::to_string(k) + "]");
    if (separatorAfter[k - 1]) DrawHorizontalLine(tk, row + 1, left, right);
  }

  int i = std::clamp(choice, 1, n);
  tk.LastKey = 0;
  WriteField(tk, items[i - 1], left + 6, rowOf(i), maxLen, false);
  ShowFooter(tk, "Make selection and press Enter");

  using namespace platform::keys;
  while (tk.LastKey != kEnter && tk.LastKey != kEsc && tk.LastKey != kF10) {
    const int key = tk.LastKey;
    int d = 0;
    if (key == kHome) {
      d = 1 - i;
    } else if (key == kUp) {
      d = -1;
    } else if (key == kEnd) {
      d = n - i;
    } else if (key == kDown) {
      d = 1;
    } else if (key >= '0' && key <= 49 + n) {
      // A digit picks the item of its number, or the one ten higher when that
      // exists and the digit's own item is not below the highlighted one.
      const int v = key - '0';
      d = v - i;
      if (d <= 0 && v + 10 <= n && d > -10) d += 10;
    }
    if (d != 0) {
      WriteField(tk, items[i - 1], left + 6, rowOf(i), maxLen, true);
      i = WrapIndex(i + d, n);
      WriteField(tk, items[i - 1], left + 6, rowOf(i), maxLen, false);
    }
    ReadKeyCode(tk);
  }
  choice = tk.LastKey == kEsc ? -1 : i;
}

}  // namespace shell
