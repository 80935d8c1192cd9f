// The firmware image embedded in the executable: loading it into the
// session, its version text, and the product it names.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zuv {

// Where the version text starts in the image's 128-byte header.
inline constexpr std::size_t kVersionOffset = 92;
// Block numbers travel as 16 bits: 65,535 blocks of 512 bytes at most.
inline constexpr std::uint32_t kImageSizeLimit = 65535u * 512u;  // 33,553,920

struct ProductEntry {
  const char* tag;
  int compare_length;
  const char* display_name;
  int phone_family;
};

// The product table in search order (first match wins).
extern const ProductEntry kProductTable[11];
inline constexpr const char* kUnknownProductName = "ODM-Product";

// Finds the "ZUV_FIRMWARE" resource 112 and fills session.image. The build
// guarantees the image has at least 128 bytes; a missing resource leaves the
// image empty (size 0, header zero).
void load_firmware_image();

// Names the product from session.image.header: product_display_name and
// phone_family.
void identify_product();

// The product row a header begins with, or nullptr for none.
const ProductEntry* find_product(const std::uint8_t* header, std::size_t length);

// The version text at offset 92 of the session's image header.
const char* image_version_text();

}  // namespace zuv
