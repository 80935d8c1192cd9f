// Fuzzes the address entry: the input is both the text the parser reads
// (given in a block of exactly its length and its zero byte, so that a read
// past it is caught) and the keystrokes typed into the address field, whose
// text then goes to the parser as the dialog hands it over.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/common/dotted_quad.h"
#include "core/ui/ipv4_field.h"

using namespace zuv;

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

void check_parse_of_text(const char* text) {
  std::uint32_t address = 0xdeadbeef;
  int result = parse_dotted_quad(text, &address);
  if (result < 0 || result > 5) std::abort();
  if (result != 0 && address != 0) std::abort();  // written even on failure
  std::size_t length = std::strlen(text);
  if ((length < 7 || length > 15) != (result == 4)) std::abort();
  if (result == 0) {
    // Printed back as a dotted quad, the address parses to itself.
    std::uint32_t reparsed = 1;
    if (parse_dotted_quad(dotted_quad(address).text, &reparsed) != 0 || reparsed != address)
      std::abort();
  }
  if (result != 4) {
    bool other = false;
    for (std::size_t i = 0; i < length; ++i)
      other = other || !(is_digit(text[i]) || text[i] == '.' || text[i] == '*');
    if (other != (result == 5)) std::abort();
  }
}

void check_field(const std::uint8_t* data, std::size_t size) {
  Ipv4FieldModel field;
  for (std::size_t i = 0; i < size; ++i) field.type(static_cast<char>(data[i]));
  bool all_filled = true;
  std::uint32_t expected = 0;
  for (const auto& box : field.boxes) {
    std::size_t n = strnlen(box, sizeof box);
    if (n == sizeof box) std::abort();  // a box ends inside itself
    int value = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (!is_digit(box[i])) std::abort();
      value = value * 10 + (box[i] - '0');
    }
    if (value > 255) std::abort();
    all_filled = all_filled && n > 0;
    expected = expected << 8 | static_cast<std::uint32_t>(value);
  }
  if (field.current < 0 || field.current > 3) std::abort();
  if (field.empty() != (field.boxes[0][0] == '\0' && field.boxes[1][0] == '\0' &&
                        field.boxes[2][0] == '\0' && field.boxes[3][0] == '\0'))
    std::abort();

  // The text at every capacity the input picks, and at the dialog's.
  std::size_t cap = size > 0 ? data[0] % 20 : 0;
  auto out = std::make_unique<char[]>(cap == 0 ? 1 : cap);
  std::memset(out.get(), 'x', cap == 0 ? 1 : cap);
  field.text(out.get(), cap);
  if (cap > 0 && std::strlen(out.get()) > cap - 1) std::abort();
  char text[31];
  field.text(text, sizeof text);
  if (std::strlen(text) > 15) std::abort();
  check_parse_of_text(text);
  std::uint32_t address = 1;
  int result = parse_dotted_quad(text, &address);
  // Four boxes with digits are an address, and the one they show.
  if ((result == 0) != all_filled) std::abort();
  if (result == 0 && address != expected) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The text as far as its first zero byte, in a block of exactly that length.
  std::size_t length = strnlen(reinterpret_cast<const char*>(data), size);
  auto text = std::make_unique<char[]>(length + 1);
  std::memcpy(text.get(), data, length);
  text[length] = '\0';
  check_parse_of_text(text.get());
  check_field(data, size);
  return 0;
}
