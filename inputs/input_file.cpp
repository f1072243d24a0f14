#include "inputs/input_file.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

#include "platform/atomic_file.h"

namespace inputs {
namespace {

// Integers that index the per-reach arrays, and plain 16-bit integers.
enum class IntegerKind { kPlain, kIndex };

// The one description of the file's order. The writer and the reader both
// walk it, so they cannot drift apart; `M` is ModelInputs or const ModelInputs
// and `V` the visitor (writer or reader).
template <typename M, typename V>
void WalkLayout(M& in, V& v) {
  // Block 1: per-index values, 40 lines for each index.
  for (int i = 0; i < kIndexCount; ++i) {
    for (int layer = 1; layer <= 2; ++layer) {
      v.Real(in.TotalConcentration[layer][i]);
      v.Real(in.DissolvedConcentration[layer][i]);
      v.Real(in.ParticulateConcentration[layer][i]);
      v.EmptyLine();
      v.Real(in.SolidsConcentration[layer][i]);
      v.Real(in.DissolvedFraction[layer][i]);
      v.Real(in.ParticulateFraction[layer][i]);
      v.Real(in.PartitionCoefficient[layer][i]);
      v.Real(in.Depth[layer][i]);
      v.Real(in.DissolvedDecayRate[layer][i]);
      v.Real(in.ParticulateDecayRate[layer][i]);
      v.Real(in.OverallDecayRate[layer][i]);
      v.Real(in.EffluentConcentration[layer][i]);
    }
    v.Real(in.SettlingVelocity[i]);
    v.Real(in.ResuspensionVelocity[i]);
    v.Real(in.BurialVelocity[i]);
    v.Real(in.Reserved3[i]);
    v.Real(in.Reserved2[i]);
    v.Real(in.Flow[i]);
    v.Real(in.Velocity[i]);
    v.Real(in.Reserved1[i]);
    v.Real(in.DiffusiveExchange[i]);
    v.Real(in.AtmosphericDeposition[i]);
    v.Real(in.VolatilizationRate[i]);
    v.Integer(in.DischargeReach[i], IntegerKind::kIndex);
    v.Real(in.ReachLength[i]);
    v.Text(in.DischargerName[i]);
  }

  // Block 2: run information and counters.
  v.Text(in.ReceivingStreamName);
  v.Real(in.UpstreamRiverMile);
  v.Integer(in.DischargeCount, IntegerKind::kIndex);
  v.Integer(in.ReachCount, IntegerKind::kIndex);
  v.Text(in.PollutantName);
  v.Text(in.ConcentrationUnits);
  v.Real(in.UnitsFactor);
  v.Text(in.RunTitle);
  v.Integer(in.ProfilePointCount, IntegerKind::kPlain);
  v.Integer(in.ProfileStepCount, IntegerKind::kPlain);
  v.Text(in.PrinterType);
  v.Text(in.GraphQuality);
  v.Flag(in.ReservedFlag);

  // Block 3: discharge and reach comments, interleaved for slots 1..5.
  for (int r = 1; r <= kMaxReaches; ++r) {
    for (int k = 1; k <= 15; ++k) {
      if (k <= 5) v.Text(in.DischargeComments[r][k]);
      v.Text(in.ReachComments[r][k]);
    }
  }

  // Block 4: upstream comments.
  for (int k = 1; k <= 5; ++k) v.Text(in.UpstreamComments[k]);

  // Block 5: observed data, row by row.
  for (int row = 1; row <= kObservedRows; ++row) {
    for (int column = 0; column < kObservedColumns; ++column) v.Real(in.ObservedData[column][row]);
  }

  // Block 6.
  v.Integer(in.ModelComplexity, IntegerKind::kPlain);
}

constexpr std::string_view kLineEnd = "\r\n";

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
  // 15 significant digits, correctly rounded: "d.ddddddddddddddde[+-]xx[x]".
  char digits[32];
  const double magnitude = value < 0 ? -value : value;
  auto [end, ec] =
      std::to_chars(digits, digits + sizeof digits, magnitude, std::chars_format::scientific, 14);
  (void)ec;  // 32 characters always suffice for this form
  out[0] = value < 0 ? '-' : ' ';
  std::memcpy(out + 1, digits, 16);  // "d.dddddddddddddd"
  out[17] = 'E';
  const char* exponent = digits + 17;  // the exponent's sign, after the 'e'
  out[18] = *exponent++;
  const std::size_t exponent_digits = static_cast<std::size_t>(end - exponent);
  std::memset(out + 19, '0', 4 - exponent_digits);
  std::memcpy(out + 19 + (4 - exponent_digits), exponent, exponent_digits);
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
    const std::string& s = text.str();
    if (s.find_first_of("\r\n") == std::string::npos) {
      out_.append(s);
    } else {
      for (char c : s) out_.push_back(c == '\r' || c == '\n' ? ' ' : c);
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
  std::size_t i = 0;
  bool negative = false;
  if (token[0] == '+' || token[0] == '-') {
    negative = token[0] == '-';
    i = 1;
  }
  const std::string_view body = token.substr(i);
  if (EqualsIgnoringCase(body, "inf") || EqualsIgnoringCase(body, "infinity")) {
    value = negative ? -std::numeric_limits<double>::infinity()
                     : std::numeric_limits<double>::infinity();
    return true;
  }
  if (EqualsIgnoringCase(body, "nan")) {
    value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }

  // Digits of the mantissa, and where its first nonzero digit stands relative
  // to the decimal point (1 for "5.", 0 for ".5", -2 for ".005"), so that a
  // result out of a double's range can be told apart as overflow or underflow.
  // The significant digits are kept (the first few) for the same purpose.
  std::size_t mantissa_digits = 0;
  bool nonzero = false;
  long long leading_position = 0;
  char significant[24];
  std::size_t kept = 0;
  bool dropped_nonzero = false;
  auto keep = [&](char digit) {
    if (kept < sizeof significant) {
      significant[kept++] = digit;
    } else if (digit != '0') {
      dropped_nonzero = true;
    }
  };
  while (i < token.size() && IsDigit(token[i])) {
    if (nonzero || token[i] != '0') {
      nonzero = true;
      ++leading_position;
      keep(token[i]);
    }
    ++mantissa_digits;
    ++i;
  }
  if (i < token.size() && token[i] == '.') {
    ++i;
    while (i < token.size() && IsDigit(token[i])) {
      if (nonzero) {
        keep(token[i]);
      } else if (token[i] == '0') {
        --leading_position;
      } else {
        nonzero = true;
        keep(token[i]);
      }
      ++mantissa_digits;
      ++i;
    }
  }
  if (mantissa_digits == 0) return false;
  long long exponent = 0;
  if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    bool exponent_negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
      exponent_negative = token[i] == '-';
      ++i;
    }
    std::size_t exponent_digits = 0;
    while (i < token.size() && IsDigit(token[i])) {
      if (exponent < 100000000) exponent = exponent * 10 + (token[i] - '0');
      ++exponent_digits;
      ++i;
    }
    if (exponent_digits == 0) return false;
    if (exponent_negative) exponent = -exponent;
  }
  if (i != token.size()) return false;

  // from_chars takes no leading '+'.
  const char* first = token.data() + (token[0] == '+' ? 1 : 0);
  const char* last = token.data() + token.size();
  double parsed = 0;
  auto [end, ec] = std::from_chars(first, last, parsed, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: the matching infinity, or zero.
    // The largest double is written rounded up to 1.79769313486232E+0308,
    // beyond the largest double itself; that number and anything up to it
    // reads back as the largest double, so that writing and reading it again
    // does not turn it into an infinity.
    const bool overflow = nonzero && leading_position + exponent > 0;
    double magnitude = overflow ? std::numeric_limits<double>::infinity() : 0.0;
    if (overflow && leading_position + exponent == 309) {
      while (kept > 0 && significant[kept - 1] == '0') --kept;
      if (!dropped_nonzero &&
          std::string_view(significant, kept) <= std::string_view("179769313486232")) {
        magnitude = std::numeric_limits<double>::max();
      }
    }
    value = negative ? -magnitude : magnitude;
    return true;
  }
  if (ec != std::errc() || end != last) return false;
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

class Reader {
 public:
  Reader(std::string_view text, std::optional<platform::FileError>& error)
      : text_(text), error_(error) {}

  void Real(double& field) {
    if (error_) return;
    std::string_view token = NextToken();
    if (token.empty()) {
      field = 0;
      return;
    }
    if (!ParseRealToken(token, field)) Fail(platform::kInvalidNumericFormat, token);
  }

  void Integer(std::int16_t& field, IntegerKind kind) {
    if (error_) return;
    std::string_view token = NextToken();
    if (token.empty()) {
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
    if (error_) return;
    field = NextLine();
  }

  void Flag(bool& field) {
    if (error_) return;
    field = NextLine() == "TRUE";
  }

  // The number that follows skips the empty line with the other line ends.
  void EmptyLine() {}

 private:
  // Skips blanks, tabs and line ends, takes the token up to the next blank or
  // line end, then skips the rest of the token's line. Empty at the end of the
  // text. token_line_ is the line the token stood on.
  std::string_view NextToken() {
    const std::size_t size = text_.size();
    while (pos_ < size) {
      const char c = text_[pos_];
      if (c == '\n') {
        ++line_;
      } else if (c != ' ' && c != '\t' && c != '\r') {
        break;
      }
      ++pos_;
    }
    token_line_ = line_;
    const std::size_t start = pos_;
    while (pos_ < size) {
      const char c = text_[pos_];
      if (c == ' ' || c == '\r' || c == '\n') break;
      ++pos_;
    }
    std::string_view token = text_.substr(start, pos_ - start);
    SkipRestOfLine();
    return token;
  }

  // The whole line from here, without its line end (a CR before the LF is
  // part of the line end). Empty at the end of the text.
  std::string_view NextLine() {
    if (pos_ >= text_.size()) return {};
    const std::size_t start = pos_;
    const std::size_t lf = text_.find('\n', pos_);
    std::size_t end = lf == std::string_view::npos ? text_.size() : lf;
    pos_ = lf == std::string_view::npos ? text_.size() : lf + 1;
    if (lf != std::string_view::npos) ++line_;
    if (end > start && text_[end - 1] == '\r') --end;
    return text_.substr(start, end - start);
  }

  void SkipRestOfLine() {
    const std::size_t lf = text_.find('\n', pos_);
    if (lf == std::string_view::npos) {
      pos_ = text_.size();
    } else {
      pos_ = lf + 1;
      ++line_;
    }
  }

  void Fail(int number, std::string_view token) {
    platform::FileError error;
    error.number = number;
    error.line = token_line_;
    // The offending token, short and printable, for the message.
    constexpr std::size_t kShown = 20;
    for (char c : token.substr(0, kShown)) {
      const unsigned char u = static_cast<unsigned char>(c);
      error.detail.push_back(u >= 0x20 && u < 0x7f ? c : '?');
    }
    if (token.size() > kShown) error.detail += "...";
    error_ = std::move(error);
  }

  std::string_view text_;
  std::optional<platform::FileError>& error_;
  std::size_t pos_ = 0;
  int line_ = 1;
  int token_line_ = 1;
};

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

std::optional<platform::FileError> ParseInputFile(std::string_view text, ModelInputs& inputs) {
  std::optional<platform::FileError> error;
  Reader reader(text, error);
  WalkLayout(inputs, reader);
  return error;
}

std::optional<platform::FileError> ReadInputFileInto(const std::filesystem::path& path,
                                                     ModelInputs& inputs) {
  if (path.empty()) return std::nullopt;
  std::string text;
  if (auto error = platform::ReadWholeFile(path, text)) return error;
  ModelInputs fresh = inputs;  // keeps the values the file does not carry
  if (auto error = ParseInputFile(text, fresh)) {
    error->path = path.string();
    return error;
  }
  inputs = std::move(fresh);
  return std::nullopt;
}

std::optional<platform::FileError> WriteInputFileTo(const std::filesystem::path& path,
                                                    const ModelInputs& inputs) {
  if (path.empty()) return std::nullopt;
  return platform::WriteFileAtomically(path, FormatInputFile(inputs));
}

}  // namespace inputs
