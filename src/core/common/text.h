// Fixed-capacity text helpers. Every copy into a buffer is cut at its
// capacity and always ends with a zero byte (when the capacity is above 0).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <span>
#include <string_view>

namespace zuv {

// Copies src into dst (capacity cap, terminator included), cut at cap - 1
// characters. Returns the number of characters copied.
std::size_t copy_text(char* dst, std::size_t cap, std::string_view src);

template <std::size_t N>
std::size_t copy_text(char (&dst)[N], std::string_view src) {
  return copy_text(dst, N, src);
}

// printf into dst, cut at cap - 1 characters. Returns the characters stored.
std::size_t format_text(char* dst, std::size_t cap, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
std::size_t vformat_text(char* dst, std::size_t cap, const char* fmt, std::va_list args)
    __attribute__((format(printf, 3, 0)));

// Whether a and b are equal when ASCII letters are compared without case.
bool equals_ignoring_case(std::string_view a, std::string_view b);

// The zero-ended text at the start of bytes, never reading past the span (or
// the first max characters): the text ends at the first zero byte or there.
std::string_view bounded_text(std::span<const unsigned char> bytes);
std::string_view bounded_text(const char* text, std::size_t max);

}  // namespace zuv
