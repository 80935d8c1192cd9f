/*
 * Checks product identification and the embedded firmware image. The table writes each header
 * start into a reset session, runs identify_product on g_session.image.header, and compares the
 * display name and phone family it derives. The second test loads the built-in image and checks
 * that it is referenced where it lies, not copied, before identifying it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/image/firmware_image.h"
#include "core/session/session.h"

namespace zuv {
namespace {

struct ProductCase {
  const char* header_start;
  const char* display_name;
  int phone_family;
};

class IdentifyProduct : public ::testing::TestWithParam<ProductCase> {};

TEST_P(IdentifyProduct, NamesTheProduct) {
  const ProductCase& c = GetParam();
  reset_session_for_test();
  // No terminator is copied, so the bytes after the given start keep whatever the reset left; the
  // empty case copies nothing at all.
  std::memcpy(g_session.image.header, c.header_start, std::strlen(c.header_start));
  identify_product();
  EXPECT_STREQ(g_session.product_display_name, c.display_name) << c.header_start;
  EXPECT_EQ(g_session.phone_family, c.phone_family) << c.header_start;
}

// Matching ignores letter case, as the paired lower-case and capital rows show. A start that
// matches no known row, including one a character short or one whose eighth character differs,
// falls back to ODM-Product. Only the tavrin, tAvR and stavrim rows give phone_family 1.
INSTANTIATE_TEST_SUITE_P(
    Table, IdentifyProduct,
    ::testing::Values(ProductCase{"zuv5200", "ZUV-5200", 0},
                      ProductCase{"ZUV5200", "ZUV-5200", 0},  // capitals match
                      ProductCase{"zuv4100rest", "ZUV-4000/4100", 0},
                      ProductCase{"zuv4001", "ZUV-4001", 0},
                      ProductCase{"tAvRiN7", "ZUV-731/ZUV-711", 1},
                      ProductCase{"TAVRIN7", "ZUV-731/ZUV-711", 1},  // row 4 in any case
                      ProductCase{"tavrin7x", "ZUV-731/ZUV-711", 1},
                      ProductCase{"tavrin8", "ZUV-631", 1},  // row 7: six, then not 7
                      ProductCase{"TAVRINx", "ZUV-631", 1}, ProductCase{"tAvR701", "ZUV-701", 1},
                      ProductCase{"stavrim", "ZUV-732/ZUV712", 1},
                      ProductCase{"zuv4200", "ZUV-4200", 0}, ProductCase{"zuv8000", "ZUV-8000", 0},
                      ProductCase{"quorvan", "QTA2", 0}, ProductCase{"QnQtA2V3", "QTA2T", 0},
                      ProductCase{"qnqta2v3", "QTA2T", 0},
                      ProductCase{"QnQtA2V4", "ODM-Product", 0},  // eighth differs
                      ProductCase{"zuv520", "ODM-Product", 0}, ProductCase{"", "ODM-Product", 0}));

TEST(EmbeddedImage, IsReadInPlaceWithItsHeaderCopied) {
  reset_session_for_test();
  load_firmware_image();
  const FirmwareImage& image = g_session.image;
  ASSERT_NE(image.bytes, nullptr);
  // The sample image is over a million bytes yet below kImageSizeLimit, and its first
  // kImageHeaderSize bytes must equal the header copy.
  EXPECT_GT(image.size, 1000000u);
  EXPECT_LT(image.size, kImageSizeLimit);
  EXPECT_EQ(std::memcmp(image.header, image.bytes, kImageHeaderSize), 0);
  // In place: the bytes lie in the executable's read-only data, not in the
  // session record.
  auto* record = reinterpret_cast<const std::uint8_t*>(&g_session);
  // The pointer must fall outside the session record's bytes, either before it or past its end.
  EXPECT_TRUE(image.bytes < record || image.bytes >= record + sizeof g_session);
  // Loading again yields the very same bytes: nothing is copied.
  const std::uint8_t* first = image.bytes;
  load_firmware_image();
  EXPECT_EQ(g_session.image.bytes, first);
  // identify_product now runs on the header copied by the load rather than on a hand-written
  // start.
  identify_product();
  EXPECT_STREQ(g_session.product_display_name, "ZUV-4000/4100");
  EXPECT_STREQ(image_version_text(), "4.1.2.7-sample");
}

}  // namespace
}  // namespace zuv
