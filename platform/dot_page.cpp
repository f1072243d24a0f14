#include "platform/dot_page.h"

#include <algorithm>
#include <cstring>

namespace platform {

DotPage::DotPage(int width, int height)
    : width_(std::max(0, width)), height_(std::max(0, height)), columnBytes_(ColumnBytes(height)) {
  // Fresh memory, which comes zeroed: a blank page.
  bits_.resize(Bytes(width, height));
}

void DotPage::PutAcross(int x1, int x2, int y, bool ink) {
  PutBlock(x1, y, x2, y, ink);
}

void DotPage::PutDown(int x, int y1, int y2, bool ink) {
  PutBlock(x, y1, x, y2, ink);
}

void DotPage::PutBlock(int x1, int y1, int x2, int y2, bool ink) {
  // Bits p1..p2 of each column, p counted from the bottom of the page: the
  // same bytes and masks in every column, a column apart.
  const int p1 = height_ - 1 - y2, p2 = height_ - 1 - y1;
  const std::size_t b1 = static_cast<std::size_t>(p1) / 8, b2 = static_cast<std::size_t>(p2) / 8;
  // The bits from p % 8 on of a byte (the first in the top bit), and those up to it.
  const auto first = static_cast<std::uint8_t>(0xFFU >> (p1 & 7));
  const auto last = static_cast<std::uint8_t>(0xFF00U >> ((p2 & 7) + 1));
  const auto put = [ink](std::uint8_t& b, std::uint8_t m) {
    b = ink ? static_cast<std::uint8_t>(b | m) : static_cast<std::uint8_t>(b & ~m);
  };
  // The stride in a local: stores through the bytes could be to any member.
  const std::size_t stride = columnBytes_;
  std::uint8_t* col = bits_.data() + static_cast<std::size_t>(x1) * stride;
  if (b1 == b2) {
    // Within one byte of each column (a line along the page).
    const auto m = static_cast<std::uint8_t>(first & last);
    const auto keep = static_cast<std::uint8_t>(~m);
    std::uint8_t* b = col + b1;
    if (ink) {
      for (int x = x1; x <= x2; ++x, b += stride) *b |= m;
    } else {
      for (int x = x1; x <= x2; ++x, b += stride) *b &= keep;
    }
    return;
  }
  for (int x = x1; x <= x2; ++x, col += stride) {
    put(col[b1], first);
    if (b2 > b1 + 1) std::memset(col + b1 + 1, ink ? 0xFF : 0, b2 - b1 - 1);
    put(col[b2], last);
  }
}

void DotPage::Fill(bool ink) {
  if (!ink) {
    std::fill(bits_.begin(), bits_.end(), 0);
    return;
  }
  if (width_ > 0 && height_ > 0) PutBlock(0, 0, width_ - 1, height_ - 1, true);
}

}  // namespace platform
