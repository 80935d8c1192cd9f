// Behaviour of the IPv4 address field (four number boxes), shared by every
// front end so that what a user types reaches the address parser the same way
// everywhere.
#pragma once

#include <cstddef>

namespace zuv {

struct Ipv4FieldModel {
  char boxes[4][4] = {};  // up to three digits each
  int current = 0;        // box that takes the next digit

  // One typed character. Digits fill the current box (a fourth digit moves
  // on to the next box first); a value above 255 is set back to 255; "." moves
  // to the next box when the current one holds digits. Everything else is
  // ignored, as a number box does.
  void type(char c);
  void type_text(const char* text);
  void clear();
  // The dotted form: the four boxes joined by "." (an empty box gives no
  // digits), e.g. "10.1.0.13" or "10.1..". Writes at most cap - 1 characters.
  void text(char* out, std::size_t cap) const;
  bool empty() const;
};

}  // namespace zuv
