/*
 * Renders a captcha code as a 112x40 RGB picture and encodes it as PNG bytes with libpng.
 * captchaPicture paints a dotted pale background onto a Canvas, then draws up to six glyphs from a
 * 5x7 bitmap font, scaled threefold and centred. It hands the finished pixel buffer to encodePng,
 * which streams libpng's output into a std::string through appendBytes.
 */
#include "support/captcha_picture.h"

#include <png.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <vector>

namespace {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kScale = 3;     // each font dot is a 3x3 block
constexpr int kGap = 9;       // between glyphs
// Longer codes are cut to this many characters before layout.
constexpr int kMaxGlyphs = 6; // more would not fit the width

using Glyph = std::array<const char*, kGlyphHeight>;

// 0-9 then a-z, five columns by seven rows.
constexpr Glyph kGlyphs[36] = {
    {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "},  // 0
    {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "},  // 1
    {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"},  // 2
    {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "},  // 3
    {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "},  // 4
    {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "},  // 5
    {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "},  // 6
    {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "},  // 7
    {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "},  // 8
    {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "},  // 9
    {"     ", "     ", " ### ", "    #", " ####", "#   #", " ####"},  // a
    {"#    ", "#    ", "# ## ", "##  #", "#   #", "#   #", "#### "},  // b
    {"     ", "     ", " ### ", "#    ", "#    ", "#   #", " ### "},  // c
    {"    #", "    #", " ## #", "#  ##", "#   #", "#   #", " ####"},  // d
    {"     ", "     ", " ### ", "#   #", "#####", "#    ", " ### "},  // e
    {"  ## ", " #  #", " #   ", "###  ", " #   ", " #   ", " #   "},  // f
    {"     ", " ####", "#   #", "#   #", " ####", "    #", " ### "},  // g
    {"#    ", "#    ", "# ## ", "##  #", "#   #", "#   #", "#   #"},  // h
    {"  #  ", "     ", " ##  ", "  #  ", "  #  ", "  #  ", " ### "},  // i
    {"   # ", "     ", "  ## ", "   # ", "   # ", "#  # ", " ##  "},  // j
    {"#    ", "#    ", "#  # ", "# #  ", "##   ", "# #  ", "#  # "},  // k
    {" ##  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "},  // l
    {"     ", "     ", "## # ", "# # #", "# # #", "#   #", "#   #"},  // m
    {"     ", "     ", "# ## ", "##  #", "#   #", "#   #", "#   #"},  // n
    {"     ", "     ", " ### ", "#   #", "#   #", "#   #", " ### "},  // o
    {"     ", "     ", "#### ", "#   #", "#### ", "#    ", "#    "},  // p
    {"     ", "     ", " ## #", "#  ##", " ####", "    #", "    #"},  // q
    {"     ", "     ", "# ## ", "##  #", "#    ", "#    ", "#    "},  // r
    {"     ", "     ", " ####", "#    ", " ### ", "    #", "#### "},  // s
    {" #   ", " #   ", "###  ", " #   ", " #   ", " #  #", "  ## "},  // t
    {"     ", "     ", "#   #", "#   #", "#   #", "#  ##", " ## #"},  // u
    {"     ", "     ", "#   #", "#   #", "#   #", " # # ", "  #  "},  // v
    {"     ", "     ", "#   #", "#   #", "# # #", "# # #", " # # "},  // w
    {"     ", "     ", "#   #", " # # ", "  #  ", " # # ", "#   #"},  // x
    {"     ", "     ", "#   #", "#   #", " ####", "    #", " ### "},  // y
    {"     ", "     ", "#####", "   # ", "  #  ", " #   ", "#####"},  // z
};

// Any character that is not a letter or digit draws as this hollow box.
constexpr Glyph kUnknownGlyph = {"#####", "#   #", "#   #", "#   #", "#   #", "#   #", "#####"};

// Lower-cases first, so 'C' and 'c' share a glyph: digits take slots 0 to 9 and letters take 10
// onward, so 'C' maps to slot 12.
const Glyph& glyphOf(char c) {
  const unsigned char u = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)));
  if (u >= '0' && u <= '9') return kGlyphs[u - '0'];
  if (u >= 'a' && u <= 'z') return kGlyphs[10 + (u - 'a')];
  return kUnknownGlyph;
}

// Row-major pixels of three bytes each, zero-filled until painted. set ignores points outside the
// picture, so glyphs nudged past an edge are clipped instead of writing out of bounds.
struct Canvas {
  std::vector<std::uint8_t> rgb = std::vector<std::uint8_t>(kCaptchaWidth * kCaptchaHeight * 3);
  void set(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    if (x < 0 || y < 0 || x >= kCaptchaWidth || y >= kCaptchaHeight) return;
    // For example, pixel (2, 1) starts at byte (1 * 112 + 2) * 3 = 342.
    std::uint8_t* p = &rgb[(static_cast<size_t>(y) * kCaptchaWidth + static_cast<size_t>(x)) * 3];
    p[0] = r;
    p[1] = g;
    p[2] = b;
  }
};

// libpng's write callback: the I/O pointer is the string registered in png_set_write_fn, and each
// chunk of output is appended to it.
void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

std::string encodePng(const Canvas& canvas) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return {};
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here; any failure frees both structures and returns an
  // empty string.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return {};
  }
  png_set_write_fn(png, &out, appendBytes, nullptr);
  // Eight bits per channel, RGB and not interlaced, which matches the Canvas layout of
  // kCaptchaWidth * 3 bytes per row.
  png_set_IHDR(png, info, kCaptchaWidth, kCaptchaHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < kCaptchaHeight; ++y) {
    // Row y starts at byte y * kCaptchaWidth * 3 of the buffer.
    png_write_row(png, const_cast<png_bytep>(&canvas.rgb[static_cast<size_t>(y) * kCaptchaWidth * 3]));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace

std::string captchaPicture(std::string_view code) {
  Canvas canvas;
  // A pale background with a faint dot pattern, as captchas have; it stays far lighter than the ink.
  for (int y = 0; y < kCaptchaHeight; ++y) {
    for (int x = 0; x < kCaptchaWidth; ++x) {
      // A point is a dot when (7x + 13y) mod 17 is 0, for example (3, 1), since 21 + 13 = 34; dots
      // are only slightly darker than the plain background and far lighter than the ink colour
      // (34, 64, 140).
      const bool dot = (x * 7 + y * 13) % 17 == 0;
      canvas.set(x, y, dot ? 200 : 236, dot ? 208 : 242, dot ? 222 : 248);
    }
  }
  if (code.size() > kMaxGlyphs) code = code.substr(0, kMaxGlyphs);
  const int count = static_cast<int>(code.size());
  // Glyphs are 15 px wide with 9 px between them; four characters need 4 * 15 + 3 * 9 = 87 px,
  // giving left = (112 - 87) / 2 = 12.
  const int textWidth = count * kGlyphWidth * kScale + (count > 0 ? (count - 1) * kGap : 0);
  const int left = (kCaptchaWidth - textWidth) / 2;
  // The text block is 7 * 3 = 21 px high, so top = (40 - 21) / 2 = 9.
  const int top = (kCaptchaHeight - kGlyphHeight * kScale) / 2;
  for (int i = 0; i < count; ++i) {
    const Glyph& glyph = glyphOf(code[static_cast<size_t>(i)]);
    const int x0 = left + i * (kGlyphWidth * kScale + kGap);
    // Even-indexed glyphs move up 2 px and odd ones down 2 px, so with top 9 they start at rows 7
    // and 11.
    const int y0 = top + (i % 2 == 0 ? -2 : 2);
    for (int row = 0; row < kGlyphHeight; ++row) {
      for (int col = 0; col < kGlyphWidth; ++col) {
        // Only '#' cells are inked, each as a 3x3 block of canvas pixels.
        if (glyph[static_cast<size_t>(row)][col] != '#') continue;
        for (int dy = 0; dy < kScale; ++dy)
          for (int dx = 0; dx < kScale; ++dx) canvas.set(x0 + col * kScale + dx, y0 + row * kScale + dy, 34, 64, 140);
      }
    }
  }
  // Returns an empty string if libpng fails.
  return encodePng(canvas);
}
