/*
 * Strictly parses a typed dotted quad and prints an address back as dotted text. The parser checks
 * length first, then characters, then reads numbers between runs of separators.
 */
#include "core/common/dotted_quad.h"

#include <cstring>

#include "core/common/text.h"

namespace zuv {

namespace {

bool is_separator(char c) { return c == '.' || c == '*'; }

}  // namespace

int parse_dotted_quad(const char* text, std::uint32_t* address) {
  *address = 0;
  std::size_t length = std::strlen(text);
  // The length is judged first, so "1.2.3" (5 characters) returns 4 even though it also has too
  // few numbers.
  if (length < 7 || length > 15) return 4;
  for (std::size_t i = 0; i < length; ++i) {
    char c = text[i];
    if (!(c >= '0' && c <= '9') && !is_separator(c)) return 5;
  }
  // After the length check, the text is at most 15 characters, so the copy into work is never cut.
  char work[16];
  copy_text(work, text);
  std::uint32_t numbers[4] = {};
  int taken = 0;
  std::size_t i = 0;
  bool any = false;
  while (i < length) {
    while (i < length && is_separator(work[i])) ++i;
    if (i >= length) break;
    any = true;
    if (taken == 4) return 2;  // a fifth number, before its value is looked at
    std::uint32_t value = 0;
    while (i < length && !is_separator(work[i])) {
      value = value * 10 + static_cast<std::uint32_t>(work[i] - '0');
      // For "999": the value goes 9, 99, then 999, which is clamped to 256, so the parser returns
      // 1.
      if (value > 255) value = 256;  // stays above 255 without overflowing
      ++i;
    }
    if (value > 255) return 1;
    numbers[taken++] = value;
  }
  if (!any || taken < 4) return 3;
  *address = numbers[0] << 24 | numbers[1] << 16 | numbers[2] << 8 | numbers[3];
  return 0;
}

DottedQuad dotted_quad(std::uint32_t address) {
  DottedQuad quad;
  format_text(quad.text, sizeof quad.text, "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xff,
              (address >> 8) & 0xff, address & 0xff);
  return quad;
}

}  // namespace zuv
