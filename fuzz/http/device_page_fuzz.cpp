// Fuzzes the reading of a device's answer: its status line and challenge
// (http_classify_response), the five device fields (scrape_field), and the
// judgement of the check after an upload (judge_verification). The answer is
// given exactly as received, without a zero byte after it, so a read past its
// end is caught by the address sanitizer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "core/common/text.h"
#include "core/http/http_exchange.h"
#include "core/session/digest_state.h"
#include "core/tftp/verification.h"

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

  // The check after an upload: success only with a page that reports a
  // version, and never the old version when it is not the image's.
  char reported[kReportedVersionSize];
  Verification verdict = judge_verification(page, "4.0.1.1", "4.1.2.7", reported);
  std::size_t n = std::strlen(reported);
  if (n > 127) std::abort();
  switch (verdict) {
    case Verification::Upgraded:
      if (!http_answer_is_page(page) || n == 0) std::abort();
      if (equals_ignoring_case(reported, "4.0.1.1")) std::abort();
      break;
    case Verification::OldVersion:
      if (!equals_ignoring_case(reported, "4.0.1.1")) std::abort();
      break;
    case Verification::NotResponding:
      if (!page.empty()) std::abort();
      break;
    case Verification::NoVersion:
      if (n != 0) std::abort();
      break;
  }
  if (n > 0 && (reported[0] == ' ' || reported[n - 1] == '\n')) std::abort();  // trimmed
  if (kind == 0 && !http_answer_is_page(page)) std::abort();
  return 0;
}
