// IPv4 addresses in their dotted form: the strict parser of what a user
// types, and the dotted text of an address.
#pragma once

#include <cstdint>

namespace zuv {

// Parses a strict dotted quad ("." and "*" both separate). Always writes
// *address (0 unless the parse succeeds). 0 on success, else 1..5:
// 1 a number above 255, 2 more than four numbers, 3 fewer than four,
// 4 shorter than 7 or longer than 15 characters, 5 a character other than a
// digit, "." or "*".
int parse_dotted_quad(const char* text, std::uint32_t* address);

// An address (host order) as "%u.%u.%u.%u", the most significant byte first.
struct DottedQuad {
  char text[16];
};
DottedQuad dotted_quad(std::uint32_t address);

}  // namespace zuv
