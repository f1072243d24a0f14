// A printer page of dots, one bit a dot, for the graphics device that draws a
// printed graph.
//
// The page is drawn in landscape (x across, y down, as on the screen) but a
// printer takes it turned a quarter turn clockwise, one portrait row after
// another. The bits are kept in that order: each landscape column x is one
// portrait row, its dots from the bottom of the landscape page up, the first
// in the top bit of its first byte. A LaserJet row is then a column's bytes as
// they are, and the bands of a dot-matrix printer come out of 8 x 8 turns of
// those bytes. A page at 300 dpi takes 844 KB, an eighth of a byte a dot.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/raster_memory.h"

namespace platform {

class DotPage {
 public:
  DotPage() = default;
  DotPage(int width, int height);

  // The memory a page of that size takes.
  static std::size_t Bytes(int width, int height) {
    return static_cast<std::size_t>(std::max(0, width)) * ColumnBytes(height);
  }

  int width() const { return width_; }
  int height() const { return height_; }
  // The bytes of one landscape column: (height + 7) / 8. The bits past the
  // page's top in the last byte stay clear.
  std::size_t columnBytes() const { return columnBytes_; }
  // Landscape column x from the bottom of the page up: pixel (x, y) is bit
  // 7 - p % 8 of byte p / 8, where p = height - 1 - y.
  const std::uint8_t* column(int x) const {
    return bits_.data() + static_cast<std::size_t>(x) * columnBytes_;
  }

  // The dots: true for ink. Points must lie on the page.
  bool at(int x, int y) const { return (bits_[ByteOf(x, y)] & MaskOf(y)) != 0; }
  void Put(int x, int y, bool ink) {
    std::uint8_t& b = bits_[ByteOf(x, y)];
    const auto m = static_cast<std::uint8_t>(MaskOf(y));
    b = ink ? static_cast<std::uint8_t>(b | m) : static_cast<std::uint8_t>(b & ~m);
  }
  // Pixels x1..x2 of row y, x1 <= x2, all on the page.
  void PutAcross(int x1, int x2, int y, bool ink);
  // Pixels y1..y2 of column x, y1 <= y2, all on the page: bits side by side.
  void PutDown(int x, int y1, int y2, bool ink);
  // The rectangle x1..x2 by y1..y2, on the page.
  void PutBlock(int x1, int y1, int x2, int y2, bool ink);
  // Every dot of the page.
  void Fill(bool ink);

  bool operator==(const DotPage&) const = default;

 private:
  static std::size_t ColumnBytes(int height) {
    return (static_cast<std::size_t>(std::max(0, height)) + 7) / 8;
  }
  std::size_t ByteOf(int x, int y) const {
    return static_cast<std::size_t>(x) * columnBytes_ +
           static_cast<std::size_t>(height_ - 1 - y) / 8;
  }
  unsigned MaskOf(int y) const { return 0x80U >> ((height_ - 1 - y) & 7); }

  int width_ = 0;
  int height_ = 0;
  std::size_t columnBytes_ = 0;
  std::vector<std::uint8_t, RasterAllocator<std::uint8_t>> bits_;
};

}  // namespace platform
