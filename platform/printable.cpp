#include "platform/printable.h"

namespace platform {

std::string PrintableText(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Unsigned, so bytes above 127 cannot give a negative index.
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7f) {
      out.push_back(c);
    } else {
      out += "\\x";
      out.push_back(kHex[u >> 4]);
      out.push_back(kHex[u & 15]);
    }
  }
  return out;
}

namespace {

bool IsContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// The length of the UTF-8 sequence that `lead` begins; 0 when it begins none.
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::size_t Utf8CutLength(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  if (!IsContinuation(static_cast<unsigned char>(text[limit]))) return limit;
  // The character's first byte is at most three bytes back.
  for (std::size_t back = 1; back <= 3 && back <= limit; ++back) {
    const std::size_t start = limit - back;
    const auto c = static_cast<unsigned char>(text[start]);
    if (IsContinuation(c)) continue;
    const std::size_t length = SequenceLength(c);
    // A lead byte whose character really spans the cut: cut before it.
    if (length > back && start + length <= text.size()) {
      for (std::size_t i = start + 1; i < start + length; ++i) {
        if (!IsContinuation(static_cast<unsigned char>(text[i]))) return limit;
      }
      return start;
    }
    return limit;
  }
  return limit;
}

}  // namespace platform
