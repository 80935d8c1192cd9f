// Fuzzes the reading of a device's answer: its status line and challenge
// (http_classify_response) and the five device fields (scrape_field). The
// answer is given exactly as received, without a zero byte after it, so a
// read past its end is caught by the address sanitizer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "core/http/digest_state.h"
#include "core/http/http_exchange.h"

using namespace zuv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto copy = std::make_unique<char[]>(size == 0 ? 1 : size);
  if (size > 0) std::memcpy(copy.get(), data, size);
  std::string_view page(copy.get(), size);

  auto state = std::make_unique<DigestState>();
  std::memset(state.get(), 0, sizeof *state);
  int kind = http_classify_response(page, state.get());
  if (kind < -2 || kind > 2) std::abort();
  if (kind != -1 && page.substr(0, 8) != "HTTP/1.1") std::abort();
  // A taken challenge named a realm and a nonce.
  if (kind == 1 && (page.find("realm=\"") == std::string_view::npos ||
                    page.find("nonce=\"") == std::string_view::npos))
    std::abort();

  for (const char* label : {"Product Name:", "MAC Address:", "Software Version:",
                            "Hardware Version:", "Serial Number:"}) {
    char field[128];
    std::memset(field, 'x', sizeof field);
    field[sizeof field - 1] = '\0';
    char* got = scrape_field(page, label, field, sizeof field - 1);
    if (!got) {
      if (std::strspn(field, "x") != sizeof field - 1) std::abort();  // untouched
      continue;
    }
    std::size_t n = std::strlen(field);
    if (n > 127 || std::memchr(field, '<', n)) std::abort();
    // The value is text of the page itself.
    if (n > 0 && page.find(std::string_view(field, n)) == std::string_view::npos) std::abort();
  }
  return 0;
}
