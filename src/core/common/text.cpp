/*
 * Provides bounded text helpers: copying and printf-style formatting that end with a zero byte
 * whenever the capacity is above 0, an ASCII comparison that ignores case, and a search for
 * zero-ended text that never reads past a limit.
 */
#include "core/common/text.h"

#include <cstdio>
#include <cstring>

namespace zuv {

std::size_t copy_text(char* dst, std::size_t cap, std::string_view src) {
  if (cap == 0) return 0;
  // With cap 4 and src "hello", n is 3 and dst becomes "hel".
  std::size_t n = src.size() < cap - 1 ? src.size() : cap - 1;
  if (n > 0) std::memcpy(dst, src.data(), n);
  dst[n] = '\0';
  return n;
}

std::size_t vformat_text(char* dst, std::size_t cap, const char* fmt, std::va_list args) {
  if (cap == 0) return 0;
  int n = std::vsnprintf(dst, cap, fmt, args);
  // A negative count from vsnprintf marks a failure, so dst is emptied to leave its content
  // defined.
  if (n < 0) {
    dst[0] = '\0';
    return 0;
  }
  return static_cast<std::size_t>(n) < cap ? static_cast<std::size_t>(n) : cap - 1;
}

std::size_t format_text(char* dst, std::size_t cap, const char* fmt, ...) {
  std::va_list args;
  va_start(args, fmt);
  std::size_t n = vformat_text(dst, cap, fmt, args);
  va_end(args);
  return n;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only A to Z are folded; bytes above 127 are compared as they are.
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

std::string_view bounded_text(std::span<const unsigned char> bytes) {
  return bounded_text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string_view bounded_text(const char* text, std::size_t max) {
  const void* end = std::memchr(text, 0, max);
  // With no zero byte in the first max characters, all max characters are the text.
  std::size_t n = end ? static_cast<std::size_t>(static_cast<const char*>(end) - text) : max;
  return {text, n};
}

}  // namespace zuv
