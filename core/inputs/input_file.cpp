#include "core/inputs/input_file.h"

#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

#include "core/inputs/input_table.h"
#include "platform/atomic_file.h"
#include "platform/number_chars.h"
#include "platform/printable.h"

namespace inputs {
namespace {

const InputDescription& Input(std::string_view name) {
  return *FindInput(name);
}

// One line of the file: what it holds and where that value lives in a
// ModelInputs, as an offset from the start of the record, so that walking the
// file costs no call per value.
enum class LineKind : std::uint8_t {
  kEmpty,
  kReal,
  kInteger,
  kIndexInteger,
  kFlag,
  kText80,
  kText25
};
struct LayoutLine {
  LineKind kind = LineKind::kEmpty;
  std::uint32_t offset = 0;
};

// The file's lines in order, from the inputs' places in the table.
std::vector<LayoutLine> PlanLayout() {
  std::vector<LayoutLine> plan;
  plan.reserve(kInputFileLines);
  const auto table = InputTable();
  // The accessors of the table, applied once to a record, give each value's
  // place in every record.
  const auto probe = std::make_unique<ModelInputs>();
  const char* base = reinterpret_cast<const char*>(probe.get());
  auto offsetOf = [base](const void* field) {
    return static_cast<std::uint32_t>(static_cast<const char*>(field) - base);
  };
  auto add = [&](const InputDescription& d, int layer, int index) {
    ModelInputs& m = *probe;
    switch (d.type) {
      case InputType::kNumber:
        plan.push_back({LineKind::kReal, offsetOf(&d.real(m, layer, index))});
        break;
      case InputType::kInteger:
        // Element 0 of a per-index integer (the discharge reach numbers)
        // belongs to no discharge and indexes nothing: any 16-bit value.
        plan.push_back({d.integerKind == IntegerKind::kIndex && !(d.indexLast > 0 && index == 0)
                            ? LineKind::kIndexInteger
                            : LineKind::kInteger,
                        offsetOf(&d.integer(m, layer, index))});
        break;
      case InputType::kFlag:
        plan.push_back({LineKind::kFlag, offsetOf(&d.flag(m, layer, index))});
        break;
      case InputType::kText:
        plan.push_back({d.maxLength == static_cast<int>(Text80::kCapacity) ? LineKind::kText80
                                                                           : LineKind::kText25,
                        offsetOf(d.textField(m, layer, index))});
        break;
    }
  };
  constexpr int kLayerLines = 13;  // Block 1 lines of one layer of the two-layer arrays

  // Block 1: per-index values, 40 lines for each index. A line no input
  // takes is an empty line.
  for (int i = 0; i < kIndexCount; ++i) {
    int line = 1;
    for (int layer = 1; layer <= 2; ++layer) {
      for (const InputDescription& d : table) {
        if (d.place.block != 1 || !d.IsTwoLayer()) continue;
        for (const int at = d.place.line + (layer - 1) * kLayerLines; line < at; ++line)
          plan.emplace_back();
        add(d, layer, i);
        ++line;
      }
      for (const int end = layer * kLayerLines + 1; line < end; ++line) plan.emplace_back();
    }
    for (const InputDescription& d : table) {
      if (d.place.block != 1 || d.IsTwoLayer()) continue;
      for (; line < d.place.line; ++line) plan.emplace_back();
      add(d, 0, i);
      ++line;
    }
  }

  // Block 2: run information and counters, one a line.
  for (const InputDescription& d : table) {
    if (d.place.block == 2) add(d, 0, 0);
  }

  // Block 3: discharge and reach comments, interleaved for the discharge
  // slots: D1, R1, ..., D5, R5, R6, ..., R15 for each reach.
  const InputDescription& discharge = Input("DischargeComments");
  const InputDescription& reach = Input("ReachComments");
  for (int r = reach.layerFirst; r <= reach.layerLast; ++r) {
    for (int k = reach.indexFirst; k <= reach.indexLast; ++k) {
      if (k <= discharge.indexLast) add(discharge, r, k);
      add(reach, r, k);
    }
  }

  // Block 4: upstream comments.
  const InputDescription& upstream = Input("UpstreamComments");
  for (int k = upstream.indexFirst; k <= upstream.indexLast; ++k) add(upstream, 0, k);

  // Block 5: observed data, row by row.
  const InputDescription& observed = Input("ObservedData");
  for (int row = observed.indexFirst; row <= observed.indexLast; ++row) {
    for (int column = observed.layerFirst; column <= observed.layerLast; ++column)
      add(observed, column, row);
  }

  // Block 6.
  for (const InputDescription& d : table) {
    if (d.place.block == 6) add(d, 0, 0);
  }
  return plan;
}

// The field of a record at a plan's offset.
template <typename T, typename M>
auto& FieldAt(M& in, std::uint32_t offset) {
  using Byte = std::conditional_t<std::is_const_v<M>, const char, char>;
  using Field = std::conditional_t<std::is_const_v<M>, const T, T>;
  return *reinterpret_cast<Field*>(reinterpret_cast<Byte*>(&in) + offset);
}

// The writer and the reader both walk the one plan, so they cannot drift
// apart; `M` is ModelInputs or const ModelInputs and `V` the visitor (writer
// or reader).
template <typename M, typename V>
void WalkLayout(M& in, V& v) {
  static const std::vector<LayoutLine> kPlan = PlanLayout();
  for (const LayoutLine& line : kPlan) {
    switch (line.kind) {
      case LineKind::kEmpty:
        v.EmptyLine();
        break;
      case LineKind::kReal:
        v.Real(FieldAt<double>(in, line.offset));
        break;
      case LineKind::kInteger:
        v.Integer(FieldAt<std::int16_t>(in, line.offset), IntegerKind::kPlain);
        break;
      case LineKind::kIndexInteger:
        v.Integer(FieldAt<std::int16_t>(in, line.offset), IntegerKind::kIndex);
        break;
      case LineKind::kFlag:
        v.Flag(FieldAt<bool>(in, line.offset));
        break;
      case LineKind::kText80:
        v.Text(FieldAt<Text80>(in, line.offset));
        break;
      case LineKind::kText25:
        v.Text(FieldAt<Text25>(in, line.offset));
        break;
    }
  }
}

constexpr std::string_view kLineEnd = "\r\n";

// Puts "d.dddddddddddddd" for the 15-digit integer `n` (1e14 <= n < 1e15).
void PutMantissa(std::uint64_t n, char* out) {
  char digits[15];
  for (int i = 14; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + n % 10);
    n /= 10;
  }
  out[0] = digits[0];
  out[1] = '.';
  std::memcpy(out + 2, digits + 1, 14);
}

// Puts "E+0012" or "E-0300".
void PutExponent(int exponent, char* out) {
  out[0] = 'E';
  out[1] = exponent < 0 ? '-' : '+';
  unsigned magnitude = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
  for (int i = 5; i >= 2; --i) {
    out[i] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  }
}

// The 15 significant digits of a double, rounded from its exact value (an
// exact tie to the even digit), by integer arithmetic: with the value
// m * 2^q (m an integer of 53 bits) and k = 14 - (its decimal exponent), the
// digits are m * 10^k * 2^q = m * 5^k * 2^(q + k), which fits 128 bits while
// 5^k fits 64, that is for k from 0 to 27 (values from about 1e-13 to 1e15).
// Gives false outside that range, for the slower general conversion.
bool FastMantissa(double magnitude, std::uint64_t& mantissa, int& exponent10) {
  static constexpr auto kPowersOfFive = [] {
    std::array<std::uint64_t, 28> powers{};
    powers[0] = 1;
    for (std::size_t k = 1; k < powers.size(); ++k) powers[k] = powers[k - 1] * 5;
    return powers;
  }();
  constexpr std::uint64_t kLow = 100000000000000ull;    // 10^14
  constexpr std::uint64_t kHigh = 1000000000000000ull;  // 10^15
  std::uint64_t bits = 0;
  std::memcpy(&bits, &magnitude, sizeof bits);
  const int biased = static_cast<int>(bits >> 52) & 0x7ff;
  if (biased == 0 || biased == 0x7ff) return false;  // subnormal, or not finite
  const std::uint64_t m = (bits & ((1ull << 52) - 1)) | (1ull << 52);
  const int q = biased - 1075;
  // floor(log10(2^e)), exact for |e| < 1100: 10^estimate <= magnitude, and the
  // decimal exponent is estimate or estimate + 1.
  int estimate = ((biased - 1023) * 78913) >> 18;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int k = 14 - estimate;
    if (k < 0 || k > 27) return false;
    const int shift = -(q + k);
    if (shift <= 0 || shift >= 128) return false;
    using U128 = unsigned __int128;
    const U128 scaled = static_cast<U128>(m) * kPowersOfFive[k];
    const U128 whole = scaled >> shift;
    if (whole >= kHigh) {
      ++estimate;
      continue;
    }
    const U128 rest = scaled - (whole << shift);
    const U128 half = static_cast<U128>(1) << (shift - 1);
    std::uint64_t n = static_cast<std::uint64_t>(whole);
    if (rest > half || (rest == half && (n & 1) != 0)) ++n;
    if (n == kHigh) {  // 9.99...95 and up carries into the next power of ten
      n = kLow;
      ++estimate;
    }
    if (n < kLow) return false;
    mantissa = n;
    exponent10 = estimate;
    return true;
  }
  return false;
}

// Writes the 23-character form into `out` (which has room for 23) and gives
// the number of characters used (23, or 4 for a value that is not finite).
std::size_t FormatRealInto(double value, char* out) {
  if (value != value) {
    std::memcpy(out, " NAN", 4);
    return 4;
  }
  if (value == std::numeric_limits<double>::infinity()) {
    std::memcpy(out, " INF", 4);
    return 4;
  }
  if (value == -std::numeric_limits<double>::infinity()) {
    std::memcpy(out, "-INF", 4);
    return 4;
  }
  static constexpr char kZero[] = " 0.00000000000000E+0000";
  if (value == 0) {  // negative zero too: it is not below zero
    std::memcpy(out, kZero, 23);
    return 23;
  }
  const double magnitude = value < 0 ? -value : value;
  out[0] = value < 0 ? '-' : ' ';
  std::uint64_t mantissa = 0;
  int exponent10 = 0;
  if (FastMantissa(magnitude, mantissa, exponent10)) {
    PutMantissa(mantissa, out + 1);
    PutExponent(exponent10, out + 17);
    return 23;
  }
  // Exact conversion, correctly rounded: "d.dddddddddddddde[+-]xx[x]".
  char digits[32];
  auto [end, ec] = number_chars::ToChars(digits, digits + sizeof digits, magnitude,
                                         std::chars_format::scientific, 14);
  (void)ec;                          // 32 characters always suffice for this form
  std::memcpy(out + 1, digits, 16);  // "d.dddddddddddddd"
  int exponent = 0;
  std::from_chars(digits + 17 + (digits[17] == '+' ? 1 : 0), end, exponent);
  PutExponent(exponent, out + 17);
  return 23;
}

class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  void Real(double value) {
    char buffer[24];
    out_.append(buffer, FormatRealInto(value, buffer));
    out_.append(kLineEnd);
  }
  void Integer(std::int16_t value, IntegerKind) {
    char buffer[8];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    out_.append(buffer, static_cast<std::size_t>(end - buffer));
    out_.append(kLineEnd);
  }
  template <std::size_t N>
  void Text(const BoundedText<N>& text) {
    // A line break inside a text would split it over two lines and shift
    // every value after it; it goes out as a blank instead.
    const std::size_t start = out_.size();
    out_.append(text.str());
    for (std::size_t i = start; i < out_.size(); ++i) {
      if (out_[i] == '\r' || out_[i] == '\n') out_[i] = ' ';
    }
    out_.append(kLineEnd);
  }
  void Flag(bool value) {
    out_.append(value ? "TRUE" : "FALSE");
    out_.append(kLineEnd);
  }
  void EmptyLine() { out_.append(kLineEnd); }

 private:
  std::string& out_;
};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (Lower(text[i]) != lower_word[i]) return false;
  }
  return true;
}

// A decimal number: optional sign, digits with an optional decimal point (at
// least one digit), optional exponent with optional sign and at least one
// digit. Also INF, INFINITY and NAN in any case with an optional sign, the
// writer's form of values that are not finite. Nothing else: no hexadecimal,
// no blanks inside, no trailing characters.
bool ParseRealToken(std::string_view token, double& value) {
  if (token.empty()) return false;
  const char* p = token.data();
  const char* const end = p + token.size();
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  if (p < end && !IsDigit(*p) && *p != '.') {
    const std::string_view word(p, static_cast<std::size_t>(end - p));
    if (EqualsIgnoringCase(word, "inf") || EqualsIgnoringCase(word, "infinity")) {
      value = negative ? -std::numeric_limits<double>::infinity()
                       : std::numeric_limits<double>::infinity();
      return true;
    }
    if (EqualsIgnoringCase(word, "nan")) {
      value = std::numeric_limits<double>::quiet_NaN();
      return true;
    }
    return false;
  }

  // The mantissa's first 19 significant digits as an integer `m` (19 digits
  // always fit 64 bits), so that the value is m * 10^scale, plus whatever
  // digits beyond those were not zero.
  std::uint64_t m = 0;
  int significant = 0;
  int scale = 0;
  bool inexact = false;
  std::size_t digits = 0;
  for (; p < end && IsDigit(*p); ++p, ++digits) {
    if (significant < 19) {
      m = m * 10 + static_cast<std::uint64_t>(*p - '0');
      if (m != 0) ++significant;
    } else {
      ++scale;
      inexact |= *p != '0';
    }
  }
  if (p < end && *p == '.') {
    for (++p; p < end && IsDigit(*p); ++p, ++digits) {
      if (significant < 19) {
        m = m * 10 + static_cast<std::uint64_t>(*p - '0');
        if (m != 0) ++significant;
        --scale;
      } else {
        inexact |= *p != '0';
      }
    }
  }
  if (digits == 0) return false;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool exponent_negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
      exponent_negative = *p == '-';
      ++p;
    }
    if (p == end) return false;
    int exponent = 0;
    for (; p < end && IsDigit(*p); ++p) {
      if (exponent < 100000000) exponent = exponent * 10 + (*p - '0');
    }
    if (p != end) return false;
    scale += exponent_negative ? -exponent : exponent;
  }
  if (p != end) return false;

  // An exact integer times or divided by an exact power of ten is one
  // correctly rounded operation: the common case needs no general conversion.
  static constexpr double kPowersOfTen[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (FLT_EVAL_METHOD == 0 && !inexact && m <= (1ull << 53) && scale >= -22 && scale <= 22) {
    const auto exact = static_cast<double>(m);
    const double magnitude =
        scale >= 0 ? exact * kPowersOfTen[scale] : exact / kPowersOfTen[-scale];
    value = negative ? -magnitude : magnitude;
    return true;
  }

  // from_chars takes no leading '+'.
  const char* first = token.data() + (token[0] == '+' ? 1 : 0);
  double parsed = 0;
  auto [stop, ec] = number_chars::FromChars(first, end, parsed);
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: the matching infinity, or zero.
    // The value lies in [10^(position - 1), 10^position).
    const long long position = static_cast<long long>(significant) + scale;
    const bool overflow = m != 0 && position > 0;
    double magnitude = overflow ? std::numeric_limits<double>::infinity() : 0.0;
    // The largest double is written rounded up to 1.79769313486232E+0308,
    // beyond the largest double itself; that number and anything up to it
    // reads back as the largest double, so that writing and reading it again
    // does not turn it into an infinity.
    if (overflow && position == 309 && !inexact) {
      constexpr std::uint64_t kLargest = 179769313486232ull;  // 15 digits
      while (m % 10 == 0) {
        m /= 10;
        --significant;
      }
      std::uint64_t limit = kLargest;
      for (int d = significant; d > 15; --d) limit *= 10;
      for (int d = significant; d < 15; ++d) m *= 10;
      if (m <= limit) magnitude = std::numeric_limits<double>::max();
    }
    value = negative ? -magnitude : magnitude;
    return true;
  }
  if (ec != std::errc() || stop != end) return false;
  value = parsed;
  return true;
}

// Optional sign and at least one digit. A magnitude too large to matter is
// held at a value beyond every accepted range rather than wrapped.
bool ParseInteger(std::string_view token, long long& value) {
  std::size_t i = 0;
  bool negative = false;
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
    negative = token[0] == '-';
    i = 1;
  }
  if (i == token.size()) return false;
  long long magnitude = 0;
  for (; i < token.size(); ++i) {
    if (!IsDigit(token[i])) return false;
    if (magnitude < 1000000000) magnitude = magnitude * 10 + (token[i] - '0');
  }
  value = negative ? -magnitude : magnitude;
  return true;
}

// Where the blocks after the run information begin, for the message about a
// short file.
constexpr int kFirstCommentLine = kRunInformationEndLine + 1;    // Block 3
constexpr int kFirstObservedLine = kFirstCommentLine + 800 + 5;  // Block 5
constexpr int kComplexityLine = kInputFileLines;                 // Block 6

// A character that may stand after the last value: blanks, line ends and the
// DOS end-of-file mark.
bool IsTrailingBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\x1a';
}

// The file's text without a DOS end-of-file mark (Ctrl-Z) and the blanks
// after it. A mark with anything else after it is left in place, so that what
// follows it is read and found.
std::string_view WithoutEndOfFileMark(std::string_view text) {
  std::size_t tail = text.size();
  while (tail > 0 && IsTrailingBlank(text[tail - 1])) --tail;
  const std::size_t mark = text.find('\x1a', tail);
  return mark == std::string_view::npos ? text : text.substr(0, mark);
}

// Reads the layout line by line: every value from its own line, in the order
// of WalkLayout. Lines end with CRLF or LF, or with CR alone in a file that
// holds no LF at all.
class Reader {
 public:
  Reader(std::string_view text, std::optional<platform::FileError>& error)
      : text_(WithoutEndOfFileMark(text)),
        lineEnd_(text_.find('\n') != std::string_view::npos ? '\n' : '\r'),
        error_(error) {}

  void Real(double& field) {
    std::string_view token;
    if (!NextToken(token)) {
      field = 0;
      return;
    }
    if (!ParseRealToken(token, field)) Fail(platform::kInvalidNumericFormat, token);
  }

  void Integer(std::int16_t& field, IntegerKind kind) {
    std::string_view token;
    if (!NextToken(token)) {
      field = 0;
      return;
    }
    long long value = 0;
    if (!ParseInteger(token, value)) {
      Fail(platform::kInvalidNumericFormat, token);
      return;
    }
    const long long low = kind == IntegerKind::kIndex ? 0 : -32768;
    const long long high = kind == IntegerKind::kIndex ? kIndexCount - 1 : 32767;
    if (value < low || value > high) {
      Fail(platform::kValueOutOfRange, token);
      return;
    }
    field = static_cast<std::int16_t>(value);
  }

  template <std::size_t N>
  void Text(BoundedText<N>& field) {
    std::string_view line;
    field = NextLine(line) ? line : std::string_view();
  }

  void Flag(bool& field) {
    std::string_view line;
    field = NextLine(line) && line == "TRUE";
  }

  // The empty line of Block 1 may hold blanks and tabs and nothing else:
  // text there means lines were shifted or overwritten, and reading on would
  // put values in the wrong fields.
  void EmptyLine() {
    std::string_view line;
    if (!NextLine(line)) return;
    if (line.find_first_not_of(" \t") == std::string_view::npos) return;
    Fail(platform::kInvalidNumericFormat, line);
    error_->detail = "text on a line that must be blank: " + error_->detail;
  }

  // After the walk: the error for a file that ended too early or holds more
  // than blank lines after its last value; otherwise the first line the file
  // did not have (0 when it had them all).
  int Finish() {
    if (error_) return 0;
    if (missingFrom_ != 0 && missingFrom_ <= kRunInformationEndLine) {
      platform::FileError error;
      error.number = platform::kUnexpectedEndOfFile;
      error.line = missingFrom_ - 1;
      error.detail =
          missingFrom_ == 1 ? "the file is empty" : "the run information is not complete";
      error_ = std::move(error);
      return 0;
    }
    if (missingFrom_ != 0) return missingFrom_;
    int line = line_;
    for (std::size_t i = pos_; i < text_.size(); ++i) {
      const char c = text_[i];
      if (c == lineEnd_) {
        ++line;
      } else if (!IsTrailingBlank(c)) {
        const std::size_t end = text_.find(lineEnd_, i);
        std::string_view rest = text_.substr(i, end == std::string_view::npos ? end : end - i);
        while (!rest.empty() && rest.back() == '\r') rest.remove_suffix(1);
        token_line_ = line;
        Fail(platform::kDataAfterLastValue, rest);
        return 0;
      }
    }
    return 0;
  }

 private:
  // The next line of the file, without its line end; false past the end of the
  // text (or after an error), noting the first layout line that was missing.
  bool NextLine(std::string_view& line) {
    if (error_) return false;
    if (pos_ >= text_.size()) {
      if (missingFrom_ == 0) missingFrom_ = line_;
      ++line_;
      return false;
    }
    const std::size_t start = pos_;
    const std::size_t end = text_.find(lineEnd_, pos_);
    std::size_t stop = end == std::string_view::npos ? text_.size() : end;
    pos_ = end == std::string_view::npos ? text_.size() : end + 1;
    // A CR before the LF belongs to the line end; so do more of them (CR CR
    // LF, from a CRLF file converted once more), which would otherwise stay
    // at the end of a text.
    if (lineEnd_ == '\n') {
      while (stop > start && text_[stop - 1] == '\r') --stop;
    }
    line = text_.substr(start, stop - start);
    token_line_ = line_++;
    return true;
  }

  // The number token of the next line: blanks and tabs before it skipped, up
  // to the next blank; what follows it on the line is not read. A CR inside
  // the line does not end the token (it is damage, and "1.5\r2" is not 1.5).
  // False past the end of the text; a line without a token is an error on
  // that line.
  bool NextToken(std::string_view& token) {
    std::string_view line;
    if (!NextLine(line)) return false;
    std::size_t start = 0;
    while (start < line.size() &&
           (line[start] == ' ' || line[start] == '\t' || line[start] == '\r'))
      ++start;
    std::size_t stop = start;
    while (stop < line.size() && line[stop] != ' ') ++stop;
    token = line.substr(start, stop - start);
    if (token.empty()) {
      Fail(platform::kInvalidNumericFormat, {});
      error_->detail = "no number on the line";
      return false;
    }
    return true;
  }

  void Fail(int number, std::string_view token) {
    platform::FileError error;
    error.number = number;
    error.line = token_line_;
    // The offending token, short and printable, for the message.
    constexpr std::size_t kShown = 20;
    error.detail = platform::PrintableText(token.substr(0, kShown));
    if (token.size() > kShown) error.detail += "...";
    error_ = std::move(error);
  }

  std::string_view text_;
  char lineEnd_;
  std::optional<platform::FileError>& error_;
  std::size_t pos_ = 0;
  int line_ = 1;         // the layout line the next value is read from
  int token_line_ = 1;   // the line of the value being read
  int missingFrom_ = 0;  // the first layout line the file did not have
};

// What a short file's missing lines were read as, for the user.
std::string ShortFileNotice(int missingFrom) {
  std::string notice = "File ends at line " + std::to_string(missingFrom - 1) + ": ";
  if (missingFrom < kFirstObservedLine) {
    notice += "comments blank, observed data 0, complexity 0";
  } else if (missingFrom < kComplexityLine) {
    notice += "observed data 0, complexity 0";
  } else {
    notice += "complexity 0";
  }
  return notice;
}

}  // namespace

bool ParseFileReal(std::string_view token, double& value) {
  return ParseRealToken(token, value);
}

std::string FormatFileReal(double value) {
  char buffer[24];
  return std::string(buffer, FormatRealInto(value, buffer));
}

std::string FormatInputFile(const ModelInputs& inputs) {
  std::string out;
  out.reserve(static_cast<std::size_t>(kInputFileLines) * 26);
  Writer writer(out);
  WalkLayout(inputs, writer);
  return out;
}

std::optional<platform::FileError> ParseInputFile(std::string_view text, ModelInputs& inputs,
                                                  std::string* shortFileNotice) {
  if (shortFileNotice != nullptr) shortFileNotice->clear();
  std::optional<platform::FileError> error;
  Reader reader(text, error);
  WalkLayout(inputs, reader);
  const int missingFrom = reader.Finish();
  if (!error && missingFrom != 0 && shortFileNotice != nullptr) {
    *shortFileNotice = ShortFileNotice(missingFrom);
  }
  return error;
}

std::optional<platform::FileError> ReadInputFileInto(const std::filesystem::path& path,
                                                     ModelInputs& inputs,
                                                     std::string* shortFileNotice) {
  if (shortFileNotice != nullptr) shortFileNotice->clear();
  if (path.empty()) return std::nullopt;
  std::string text;
  if (auto error = platform::ReadWholeFile(path, text, kMaxInputFileBytes)) return error;
  ModelInputs fresh = inputs;  // keeps the values the file does not carry
  std::string notice;
  if (auto error = ParseInputFile(text, fresh, &notice)) {
    error->path = path.string();
    return error;
  }
  inputs = std::move(fresh);
  if (shortFileNotice != nullptr) *shortFileNotice = std::move(notice);
  return std::nullopt;
}

std::optional<platform::FileError> WriteInputFileTo(const std::filesystem::path& path,
                                                    const ModelInputs& inputs) {
  if (path.empty()) return std::nullopt;
  return platform::WriteFileAtomically(path, FormatInputFile(inputs));
}

}  // namespace inputs
