/*
 * Holds a four-box IPv4 field as digit strings plus the index of the current box. type applies one
 * keystroke, type_text feeds a string through type, and text joins the boxes with dots for the
 * address parser.
 */
#include "core/ui/ipv4_field.h"

#include <cstdio>
#include <cstring>

namespace zuv {

void Ipv4FieldModel::type(char c) {
  if (c >= '0' && c <= '9') {
    std::size_t n = std::strlen(boxes[current]);
    if (n == 3) {
      // A fourth digit in the last box is dropped.
      if (current == 3) return;
      ++current;
      n = 0;
    }
    boxes[current][n] = c;
    boxes[current][n + 1] = '\0';
    int value = 0;
    for (const char* p = boxes[current]; *p; ++p) value = value * 10 + (*p - '0');
    // The box value is clamped to 255. For example, typing "300" gives 300 after the third digit,
    // so the box becomes "255".
    if (value > 255) std::memcpy(boxes[current], "255", 4);
    return;
  }
  if (c == '.' && current < 3 && boxes[current][0] != '\0') ++current;
}

void Ipv4FieldModel::type_text(const char* text) {
  for (; *text; ++text) type(*text);
}

void Ipv4FieldModel::clear() { *this = Ipv4FieldModel{}; }

bool Ipv4FieldModel::empty() const {
  for (const auto& box : boxes)
    if (box[0] != '\0') return false;
  return true;
}

void Ipv4FieldModel::text(char* out, std::size_t cap) const {
  if (cap == 0) return;
  std::snprintf(out, cap, "%s.%s.%s.%s", boxes[0], boxes[1], boxes[2], boxes[3]);
}

}  // namespace zuv
