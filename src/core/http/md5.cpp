/*
 * Computes MD5 digests as a stream. md5_update keeps partial 64-byte blocks in the context's
 * buffer and hands each full block to compress. compress runs the 64 steps through templates
 * expanded at compile time: all_steps calls four_steps, which calls step, and each step picks its
 * mix function, message word and rotation by step number. md5_final pads through md5_update,
 * appends the bit count and reads the digest from the state. Calls must go md5_init, any number of
 * md5_update, then md5_final; after md5_final the context must be started again.
 */
#include "core/http/md5.h"

#include <cstring>
#include <utility>

namespace zuv {

namespace {

// n must lie in 1..31, since a shift by 32 is undefined; every rotation taken from kShift lies
// between 4 and 23.
constexpr std::uint32_t rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Reads the bytes low first, whatever the host's byte order, so digests match on every machine.
std::uint32_t load_le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void store_le32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

// Sine-derived constants T[i] = floor(2^32 * abs(sin(i + 1))), RFC 1321 3.4.
constexpr std::uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Rotation amounts: the row is the round (I / 16) and the column is the step's place in its group
// of four (I % 4); step 17 is round 1, place 1, and rotates by 9.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// The four auxiliary functions of RFC 1321 3.4, F and G in their
// one-operation-shorter equivalent forms.
template <int Round>
inline std::uint32_t mix(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  if constexpr (Round == 0) return d ^ (b & (c ^ d));
  if constexpr (Round == 1) return c ^ (d & (b ^ c));
  if constexpr (Round == 2) return b ^ c ^ d;
  return c ^ (b | ~d);
}

// Message word used by step I (0..63).
constexpr int message_index(int i) {
  // Each round walks the 16 words in its own order; for i = 17, j = 1 and the word is (5 * 1 + 1)
  // % 16 = 6.
  int j = i % 16;
  switch (i / 16) {
    case 0: return j;
    case 1: return (5 * j + 1) % 16;
    case 2: return (3 * j + 5) % 16;
    default: return (7 * j) % 16;
  }
}

// One step: a = b + ((a + mix(b, c, d) + X[k] + T[i]) <<< s).
template <int I>
inline void step(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                 const std::uint32_t x[16]) {
  constexpr int kRound = I / 16;
  a += mix<kRound>(b, c, d) + x[message_index(I)] + kT[I];
  a = rotl(a, kShift[kRound][I % 4]) + b;
}

// Four steps, the registers taking their turns as in RFC 1321, so that no
// values move between registers.
template <int Q>
inline void four_steps(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c, std::uint32_t& d,
                       const std::uint32_t x[16]) {
  // Each call names a different register as the one written, so the second step updates d and the
  // fourth updates b.
  step<4 * Q>(a, b, c, d, x);
  step<4 * Q + 1>(d, a, b, c, x);
  step<4 * Q + 2>(c, d, a, b, x);
  step<4 * Q + 3>(b, c, d, a, x);
}

template <int... Q>
inline void all_steps(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c, std::uint32_t& d,
                      const std::uint32_t x[16], std::integer_sequence<int, Q...>) {
  (four_steps<Q>(a, b, c, d, x), ...);
}

void compress(std::uint32_t state[4], const std::uint8_t block[64]) {
  std::uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = load_le32(block + 4 * i);
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  // Sixteen groups of four make 64 steps; the comma fold runs Q = 0..15 in order.
  all_steps(a, b, c, d, x, std::make_integer_sequence<int, 16>{});
  // The block's result is added word by word, modulo 2^32, to the values held before the block.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

void md5_init(Md5Context* context) {
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
  context->count[0] = 0;
  context->count[1] = 0;
  std::memset(context->buffer, 0, sizeof context->buffer);
}

void md5_update(Md5Context* context, const void* data, std::size_t length) {
  const auto* in = static_cast<const std::uint8_t*>(data);
  // Bytes already buffered, from the count before this call: 100 bytes fed is 800 bits, and 100 &
  // 63 = 36.
  std::size_t used = (context->count[0] >> 3) & 63;
  // 64-bit bit count held in two words, low first.
  std::uint64_t bits = (static_cast<std::uint64_t>(context->count[1]) << 32 | context->count[0]) +
                       (static_cast<std::uint64_t>(length) << 3);
  // The bit count wraps modulo 2^64, as MD5 takes the length.
  context->count[0] = static_cast<std::uint32_t>(bits);
  context->count[1] = static_cast<std::uint32_t>(bits >> 32);
  if (used > 0) {
    std::size_t room = 64 - used;
    // Input too short to fill the buffer is only stored and no block is compressed.
    if (length < room) {
      std::memcpy(context->buffer + used, in, length);
      return;
    }
    std::memcpy(context->buffer + used, in, room);
    compress(context->state, context->buffer);
    in += room;
    length -= room;
  }
  // Whole blocks are compressed straight from the input, without going through the buffer.
  while (length >= 64) {
    compress(context->state, in);
    in += 64;
    length -= 64;
  }
  if (length > 0) std::memcpy(context->buffer, in, length);
}

void md5_final(std::uint8_t digest[kMd5DigestSize], Md5Context* context) {
  std::uint8_t length_bytes[8];
  // The length is captured before padding, because the md5_update calls below raise the count.
  store_le32(length_bytes, context->count[0]);
  store_le32(length_bytes + 4, context->count[1]);
  std::size_t used = (context->count[0] >> 3) & 63;
  static const std::uint8_t kPadding[64] = {0x80};
  // Padding ends 8 bytes short of a block boundary and always adds at least the 0x80 byte: used =
  // 10 gives 46 bytes and used = 56 gives 64.
  std::size_t pad = used < 56 ? 56 - used : 120 - used;
  md5_update(context, kPadding, pad);
  md5_update(context, length_bytes, 8);
  for (int i = 0; i < 4; ++i) store_le32(digest + 4 * i, context->state[i]);
  // Leave nothing of the message or its state behind.
  volatile std::uint8_t* wipe = reinterpret_cast<volatile std::uint8_t*>(context);
  // Writing through volatile keeps the zeroing from being dropped as stores that are never read.
  for (std::size_t i = 0; i < sizeof *context; ++i) wipe[i] = 0;
}

}  // namespace zuv
