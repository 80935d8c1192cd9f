/*
 * Checks parse_dotted_quad against a table of inputs, the transfer file name against its pattern,
 * and the random generator's range. In the table, any run of dots or asterisks separates two
 * numbers, leading and trailing separators are skipped, and leading zeros are allowed. Every
 * failing row expects the address 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>

#include "core/common/dotted_quad.h"
#include "core/session/session.h"
#include "core/ui/address_entry.h"

namespace zuv {
namespace {

struct ParseCase {
  const char* text;
  int code;
  std::uint32_t address;
};

class ParseDottedQuad : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseDottedQuad, GivesCodeAndAddress) {
  const ParseCase& c = GetParam();
  // Starting from 0xdeadbeef means each row also proves that the address is written when parsing
  // fails.
  std::uint32_t address = 0xdeadbeef;  // must be overwritten in every case
  EXPECT_EQ(parse_dotted_quad(c.text, &address), c.code) << c.text;
  EXPECT_EQ(address, c.address) << c.text;
}

constexpr std::uint32_t k10_1_0_13 = 0x0a01000d;

INSTANTIATE_TEST_SUITE_P(
    Table, ParseDottedQuad,
    ::testing::Values(
        ParseCase{"10.1.0.13", 0, k10_1_0_13}, ParseCase{"10*1*0*13", 0, k10_1_0_13},
        ParseCase{"..10.1.0.13", 0, k10_1_0_13}, ParseCase{"10..1.0.13.", 0, k10_1_0_13},
        ParseCase{"010.001.000.013", 0, k10_1_0_13}, ParseCase{"1.2.3.4", 0, 0x01020304},
        ParseCase{"255.255.255.255", 0, 0xffffffff}, ParseCase{"0.0.0.0", 0, 0},
        ParseCase{"1.1.1", 4, 0}, ParseCase{"", 4, 0}, ParseCase{"100.100.100.1000", 4, 0},
        ParseCase{"1.1.1.1 ", 5, 0}, ParseCase{"1.1.1.a", 5, 0}, ParseCase{"256.1.1.1", 1, 0},
        ParseCase{"1.2.3.99999", 1, 0}, ParseCase{"1.2.3.4.5", 2, 0},
        ParseCase{"1.2.3.4.300", 2, 0}, ParseCase{"10.20.30", 3, 0}, ParseCase{".......", 3, 0},
        ParseCase{"***....", 3, 0}));

// Five seeds, including the largest 32-bit value, must each give a name of at most 12 characters
// with no leading zero in its hex part. Together they must give at least four distinct names.
TEST(TransferFileName, HasTheFormAndVariesWithTheSeed) {
  const std::regex form("/zuv[0-9a-f]{1,4}\\.bin");
  std::set<std::string> names;
  for (std::uint32_t seed : {1u, 2u, 12345u, 0xffffffffu, 987654321u}) {
    random_seed(seed);
    make_transfer_file_name();
    std::string name = g_session.transfer_file_name;
    EXPECT_TRUE(std::regex_match(name, form)) << name;
    EXPECT_LE(name.size(), 12u);
    EXPECT_NE(name[4], '0') << "no leading zeros: " << name;
    names.insert(name);
  }
  EXPECT_GE(names.size(), 4u) << "different seeds should give different names";
}

// Over 100000 draws every value stays within 0..32767. At least one value must exceed 32000, so
// the top of the 15-bit range is really reached.
TEST(RandomGenerator, DrawsStayIn15Bits) {
  random_seed(42);
  int max = 0;
  for (int i = 0; i < 100000; ++i) {
    int v = random_draw();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 32767);
    max = std::max(max, v);
  }
  EXPECT_GT(max, 32000);
}

}  // namespace
}  // namespace zuv
