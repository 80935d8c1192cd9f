/*
 * Loads the embedded firmware resource into the session, keeps a zero-padded copy of its first 128
 * bytes, and names the product from that copy. load_firmware_image must run first, because
 * identify_product and image_version_text read only the header copy, never the image bytes.
 */
#include "core/image/firmware_image.h"

#include <cstring>

#include "core/common/text.h"
#include "core/session/session.h"
#include "port/system.h"

namespace zuv {

// Order matters because the first match wins. A header starting "TAVRIN7" matches the 7-byte
// "tAvRiN7" row before the 6-byte "tavrin" row, which it would also match.
const ProductEntry kProductTable[11] = {
    {"zuv5200", 7, "ZUV-5200", 0}, {"zuv4100", 7, "ZUV-4000/4100", 0},
    {"zuv4001", 7, "ZUV-4001", 0}, {"tAvRiN7", 7, "ZUV-731/ZUV-711", 1},
    {"tAvR701", 7, "ZUV-701", 1},  {"StAvRiM", 7, "ZUV-732/ZUV712", 1},
    {"tavrin", 6, "ZUV-631", 1},   {"zuv4200", 7, "ZUV-4200", 0},
    {"zuv8000", 7, "ZUV-8000", 0}, {"QuOrVaN", 7, "QTA2", 0},
    {"QnQtA2V3", 8, "QTA2T", 0},
};

void load_firmware_image() {
  FirmwareImage& image = g_session.image;
  const std::uint8_t* data = nullptr;
  std::uint32_t size = 0;
  if (!sys_find_resource("ZUV_FIRMWARE", 112, &data, &size)) {
    // Resets the whole image: bytes becomes null and size becomes 0.
    image = FirmwareImage{};
    return;
  }
  image.bytes = data;
  image.size = size;
  std::memset(image.header, 0, sizeof image.header);
  // An image shorter than 128 bytes keeps zeros after its end, from the memset above.
  std::memcpy(image.header, data, size < kImageHeaderSize ? size : kImageHeaderSize);
  // The build refuses images without a zero byte in offsets 92..127; should
  // one get through all the same, the version text still ends in the header.
  if (!std::memchr(image.header + kVersionOffset, 0, kImageHeaderSize - kVersionOffset))
    image.header[kImageHeaderSize - 1] = 0;
}

const ProductEntry* find_product(const std::uint8_t* header, std::size_t length) {
  for (const ProductEntry& row : kProductTable) {
    auto n = static_cast<std::size_t>(row.compare_length);
    // A row whose compare length exceeds the bytes given is skipped, not matched on fewer bytes.
    if (n > length) continue;
    if (equals_ignoring_case(std::string_view(reinterpret_cast<const char*>(header), n),
                             std::string_view(row.tag, n)))
      return &row;
  }
  return nullptr;
}

void identify_product() {
  const ProductEntry* row = find_product(g_session.image.header, kImageHeaderSize);
  if (!row) {
    copy_text(g_session.product_display_name, kUnknownProductName);
    return;
  }
  copy_text(g_session.product_display_name, row->display_name);
  // phone_family is only ever raised to 1 here; a row with 0 leaves any earlier value in place.
  if (row->phone_family == 1) g_session.phone_family = 1;
}

const char* image_version_text() {
  return reinterpret_cast<const char*>(g_session.image.header + kVersionOffset);
}

}  // namespace zuv
