// MD5 message digest (RFC 1321), streaming.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zuv {

inline constexpr std::size_t kMd5DigestSize = 16;

struct Md5Context {
  std::uint32_t state[4];  // chaining words A, B, C, D
  std::uint32_t count[2];  // bits fed so far, low word first
  std::uint8_t buffer[64];
};

// Starts a computation: the RFC 1321 initial chaining values, no bits fed.
void md5_init(Md5Context* context);

// Feeds length bytes; any length, any number of calls.
void md5_update(Md5Context* context, const void* data, std::size_t length);

// Pads the message, writes the 16-byte digest and zeroes every byte of the
// context. The context must be started again before any further use.
void md5_final(std::uint8_t digest[kMd5DigestSize], Md5Context* context);

}  // namespace zuv
