// Writes the catalogue's icon pictures as Windows icon files, for the Windows
// program's resources: one 32 x 32 image in 16 colours with a mask for its
// see-through pixels per file.
//
//   make_icons DIR     writes DIR/icon-106.ico and DIR/icon-165.ico
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/ui/catalogue.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void put16(Bytes& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xff));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
}

void put32(Bytes& out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

constexpr int kSide = 32;
constexpr int kColourRowBytes = kSide / 2;  // 4 bits a pixel
constexpr int kMaskRowBytes = kSide / 8;    // 1 bit a pixel, rows of 4 bytes

Bytes icon_file(const zuv::IconPicture& icon) {
  const std::uint32_t image_bytes = 40 + 16 * 4 + kSide * kColourRowBytes + kSide * kMaskRowBytes;
  Bytes out;
  // ICONDIR and its one entry.
  put16(out, 0);
  put16(out, 1);
  put16(out, 1);
  out.push_back(kSide);
  out.push_back(kSide);
  out.push_back(16);  // colours
  out.push_back(0);
  put16(out, 1);  // planes
  put16(out, 4);  // bits a pixel
  put32(out, image_bytes);
  put32(out, 6 + 16);
  // BITMAPINFOHEADER: the height counts the colour image and the mask.
  put32(out, 40);
  put32(out, kSide);
  put32(out, 2 * kSide);
  put16(out, 1);
  put16(out, 4);
  put32(out, 0);
  put32(out, kSide * kColourRowBytes + kSide * kMaskRowBytes);
  put32(out, 0);
  put32(out, 0);
  put32(out, 16);
  put32(out, 0);
  for (std::uint32_t rgb : zuv::kIconPalette) {
    out.push_back(static_cast<std::uint8_t>(rgb & 0xff));          // blue
    out.push_back(static_cast<std::uint8_t>((rgb >> 8) & 0xff));   // green
    out.push_back(static_cast<std::uint8_t>((rgb >> 16) & 0xff));  // red
    out.push_back(0);
  }
  // Rows bottom up. A see-through pixel is black in the colour image and set
  // in the mask.
  for (int y = kSide - 1; y >= 0; --y) {
    for (int x = 0; x < kSide; x += 2) {
      int hi = zuv::icon_palette_index(icon.rows[y][x]);
      int lo = zuv::icon_palette_index(icon.rows[y][x + 1]);
      out.push_back(static_cast<std::uint8_t>((hi < 0 ? 0 : hi) << 4 | (lo < 0 ? 0 : lo)));
    }
  }
  for (int y = kSide - 1; y >= 0; --y) {
    for (int byte = 0; byte < kMaskRowBytes; ++byte) {
      std::uint8_t bits = 0;
      for (int bit = 0; bit < 8; ++bit)
        if (zuv::icon_palette_index(icon.rows[y][byte * 8 + bit]) < 0)
          bits = static_cast<std::uint8_t>(bits | (0x80 >> bit));
      out.push_back(bits);
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icons DIR\n");
    return 2;
  }
  for (int id : {zuv::kIconAdapter, zuv::kIconPhone}) {
    const zuv::IconPicture* icon = zuv::find_icon(id);
    if (!icon) {
      std::fprintf(stderr, "make_icons: the catalogue has no icon %d\n", id);
      return 1;
    }
    const std::string path = std::string(argv[1]) + "/icon-" + std::to_string(id) + ".ico";
    const Bytes bytes = icon_file(*icon);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    bool written = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f && std::fclose(f) != 0) written = false;
    if (!written) {
      std::fprintf(stderr, "make_icons: could not write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
