/*
 * Checks the MD5 code against known digests and against OpenSSL. md5_hex runs the data through
 * md5_init, md5_update and md5_final, and reference_hex runs it through OpenSSL. digest_to_hex
 * formats both results, so they compare as strings. The tests cover short inputs, every length up
 * to 300 bytes, megabytes fed in uneven pieces, the wiping of the context by md5_final, and the
 * hex format.
 */
#include "core/http/md5.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/http/digest.h"
#include "http_test_server.h"

namespace zuv {
namespace {

std::string md5_hex(const void* data, std::size_t length) {
  Md5Context context;
  md5_init(&context);
  md5_update(&context, data, length);
  std::uint8_t d[kMd5DigestSize];
  md5_final(d, &context);
  char hex[kHexDigestSize];
  digest_to_hex(d, hex);
  return hex;
}

std::string reference_hex(const void* data, std::size_t length) {
  unsigned char d[16];
  test::md5_reference(data, length, d);
  char hex[kHexDigestSize];
  digest_to_hex(d, hex);
  return hex;
}

TEST(Md5, Rfc1321TestSuite) {
  struct Case {
    const char* input;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
       "0",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(md5_hex(c.input, std::strlen(c.input)), c.digest) << c.input;
}

// Padding boundaries: the length field fits the last block or needs another.
TEST(Md5, LengthsAroundTheBlockBoundariesMatchOpenSsl) {
  std::vector<unsigned char> data(300);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7 + 3);
  // Lengths cross several 64-byte blocks. At 55 bytes the padding byte and the 8-byte length fit
  // in one block (55 + 1 + 8 = 64); at 56 they spill into a second.
  for (std::size_t n = 0; n <= data.size(); ++n)
    ASSERT_EQ(md5_hex(data.data(), n), reference_hex(data.data(), n)) << n;
}

TEST(Md5, MegabytesFedInOddPiecesMatchOpenSsl) {
  std::vector<unsigned char> data(5 * 1024 * 1024 + 333);
  std::mt19937 gen(12345);
  for (auto& b : data) b = static_cast<unsigned char>(gen());
  Md5Context context;
  md5_init(&context);
  std::size_t at = 0;
  std::size_t piece = 1;
  while (at < data.size()) {
    std::size_t n = std::min(piece, data.size() - at);
    md5_update(&context, data.data() + at, n);
    at += n;
    // Starting from 1, the sizes run 48, 1505, 6780 and onward. A piece of 0 calls md5_update with
    // nothing, and the next piece is 17.
    piece = (piece * 31 + 17) % 9973;  // 0, 1, odd and multi-block pieces
  }
  std::uint8_t d[kMd5DigestSize];
  md5_final(d, &context);
  char hex[kHexDigestSize];
  digest_to_hex(d, hex);
  EXPECT_EQ(std::string(hex), reference_hex(data.data(), data.size()));
}

TEST(Md5, FinalLeavesTheContextAllZero) {
  Md5Context context;
  md5_init(&context);
  md5_update(&context, "some secret text", 16);
  std::uint8_t d[kMd5DigestSize];
  md5_final(d, &context);
  Md5Context zero;
  std::memset(&zero, 0, sizeof zero);
  // memcmp covers the whole struct, so any byte left over from the hashed text fails the test.
  EXPECT_EQ(std::memcmp(&context, &zero, sizeof context), 0);
}

TEST(Md5, HexIsLowercaseHighNibbleFirst) {
  std::uint8_t d[kMd5DigestSize] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                                    0xf0, 0x0f, 0xa5, 0x5a, 0x00, 0xff, 0x10, 0x9c};
  char hex[kHexDigestSize];
  // The buffer is filled with 'x' first, so only what digest_to_hex writes, terminator included,
  // can make the strings equal.
  std::memset(hex, 'x', sizeof hex);
  digest_to_hex(d, hex);
  EXPECT_STREQ(hex, "0123456789abcdeff00fa55a00ff109c");
}

}  // namespace
}  // namespace zuv
