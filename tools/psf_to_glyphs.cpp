// Build-time tool: turns an 8 x 8 PC Screen Font (PSF1 or PSF2, already
// decompressed) into a C++ table of glyphs keyed by Unicode code point, for the
// graphics layer's bitmap font.
//
//   psf_to_glyphs FONT.psf OUT.inc
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

using Glyph = std::vector<std::uint8_t>;

bool Fail(const std::string& why) {
  std::cerr << "psf_to_glyphs: " << why << "\n";
  return false;
}

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Reads the glyphs and the code points each one stands for.
bool ParseFont(const std::vector<std::uint8_t>& b, std::map<char32_t, Glyph>& out) {
  std::size_t glyphCount = 0, glyphBytes = 0, height = 0, width = 8, offset = 0;
  bool psf2 = false;
  bool hasTable = false;
  if (b.size() >= 4 && b[0] == 0x36 && b[1] == 0x04) {
    glyphCount = (b[2] & 0x01) ? 512 : 256;
    hasTable = (b[2] & 0x06) != 0;
    glyphBytes = height = b[3];
    offset = 4;
  } else if (b.size() >= 32 && Le32(b, 0) == 0x864ab572u) {
    psf2 = true;
    offset = Le32(b, 8);
    hasTable = (Le32(b, 12) & 1) != 0;
    glyphCount = Le32(b, 16);
    glyphBytes = Le32(b, 20);
    height = Le32(b, 24);
    width = Le32(b, 28);
  } else {
    return Fail("not a PSF font");
  }
  if (width != 8 || height != 8 || glyphBytes != 8) return Fail("the font is not 8 x 8");
  if (!hasTable) return Fail("the font has no Unicode table");
  std::size_t at = offset + glyphCount * glyphBytes;
  if (at > b.size()) return Fail("the font file is cut short");
  for (std::size_t g = 0; g < glyphCount && at < b.size(); ++g) {
    const Glyph glyph(b.begin() + offset + g * glyphBytes,
                      b.begin() + offset + (g + 1) * glyphBytes);
    bool inSequence = false;
    for (;;) {
      if (at >= b.size()) break;
      char32_t cp = 0;
      if (!psf2) {
        if (at + 1 >= b.size()) return Fail("the Unicode table is cut short");
        cp = b[at] | (b[at + 1] << 8);
        at += 2;
        if (cp == 0xFFFF) break;
        if (cp == 0xFFFE) {
          inSequence = true;
          continue;
        }
      } else {
        const std::uint8_t lead = b[at];
        if (lead == 0xFF) {
          ++at;
          break;
        }
        if (lead == 0xFE) {
          inSequence = true;
          ++at;
          continue;
        }
        int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        cp = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
        ++at;
        for (int i = 0; i < extra && at < b.size(); ++i) cp = (cp << 6) | (b[at++] & 0x3F);
      }
      // Combining sequences are left out: a glyph of its own serves each code point.
      if (!inSequence) out.emplace(cp, glyph);
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: psf_to_glyphs FONT.psf OUT.inc\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  std::map<char32_t, Glyph> glyphs;
  if (!in.eof() && !in) return Fail("cannot read the font"), 1;
  if (!ParseFont(bytes, glyphs)) return 1;
  if (glyphs.count(U'A') == 0 || glyphs.count(U'~') == 0) return Fail("the font lacks ASCII"), 1;
  std::ofstream out(argv[2]);
  out << "// Generated at build time from " << argv[1] << "; do not edit.\n";
  for (const auto& [cp, glyph] : glyphs) {
    out << "{0x" << std::hex << static_cast<std::uint32_t>(cp) << ", {";
    for (std::size_t i = 0; i < glyph.size(); ++i) {
      out << (i ? ", " : "") << "0x" << static_cast<int>(glyph[i]);
    }
    out << "}},\n" << std::dec;
  }
  return out ? 0 : 1;
}
