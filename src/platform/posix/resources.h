// Resources linked into a POSIX executable: a table that the embedded image
// object provides (see resources/CMakeLists.txt).
#pragma once

#include <cstdint>

namespace zuv {

struct LinkedResource {
  const char* type;  // nullptr ends the table
  int id;
  const std::uint8_t* begin;
  const std::uint8_t* end;
};

// The table of the program's resources; the image library defines it.
const LinkedResource* linked_resources();

}  // namespace zuv
