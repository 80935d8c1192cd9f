// Fuzzes the taking of a Digest challenge and the Authorization line built
// from it. The challenge is given exactly as received, without a zero byte
// after it, so a read past its end is caught by the address sanitizer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "core/http/digest.h"
#include "core/http/digest_state.h"

using namespace zuv;

namespace {

template <std::size_t N>
void check_text(const char (&field)[N]) {
  if (!std::memchr(field, 0, N)) std::abort();  // every field ends inside its capacity
}

void check_state(const DigestState& s) {
  check_text(s.last_nonce);
  check_text(s.nonce);
  check_text(s.cnonce);
  check_text(s.user);
  check_text(s.password);
  check_text(s.realm);
  check_text(s.qop);
  check_text(s.algorithm);
  check_text(s.uri);
  check_text(s.opaque);
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Whether the challenge's qop directive lists "auth" or "auth-int" among
// comma-separated tokens (any letter case).
bool offers_usable_qop(std::string_view challenge) {
  std::size_t at = challenge.find("qop=\"");
  if (at == std::string_view::npos) return false;
  std::string_view rest = challenge.substr(at + 5);
  rest = rest.substr(0, rest.find('"'));
  while (true) {
    std::size_t comma = rest.find(',');
    std::string_view token = rest.substr(0, comma);
    while (!token.empty() && is_blank(token.front())) token.remove_prefix(1);
    while (!token.empty() && is_blank(token.back())) token.remove_suffix(1);
    if (token.size() == 4 || token.size() == 8) {
      char lower[8];
      for (std::size_t i = 0; i < token.size(); ++i)
        lower[i] = static_cast<char>(token[i] >= 'A' && token[i] <= 'Z' ? token[i] + 32 : token[i]);
      std::string_view t(lower, token.size());
      if (t == "auth" || t == "auth-int") return true;
    }
    if (comma == std::string_view::npos) return false;
    rest.remove_prefix(comma + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto copy = std::make_unique<char[]>(size == 0 ? 1 : size);
  if (size > 0) std::memcpy(copy.get(), data, size);
  std::string_view challenge(copy.get(), size);

  auto state = std::make_unique<DigestState>();
  std::memset(state.get(), 0, sizeof *state);
  std::strcpy(state->user, "admin");
  std::strcpy(state->password, "secret");
  std::strcpy(state->last_nonce, "previous");
  state->nonce_count = 7;

  int taken = digest_parse_challenge(challenge, state.get());
  if (taken != 0 && taken != 1) std::abort();
  check_state(*state);
  if (taken == 0) {
    // A nonce that differs from the last one restarts the count.
    if (std::strcmp(state->nonce, state->last_nonce) != 0) std::abort();
    if (state->nonce_count != 0 && state->nonce_count != 7) std::abort();
    if (std::strlen(state->cnonce) < 1 || std::strlen(state->cnonce) > 4) std::abort();
    // A list of protections is never echoed whole when it offers a token
    // the client can answer.
    if (std::strchr(state->qop, ',') && offers_usable_qop(challenge)) std::abort();
    ++state->nonce_count;
    char line[2048];
    std::size_t n = digest_authorization_line(state.get(), "/admin/advanced", line, sizeof line);
    if (n >= sizeof line || std::strlen(line) != n) std::abort();
    if (std::strncmp(line, "Authorization: Digest username=\"admin\"", 38) != 0) std::abort();
    if (n < 2 || line[n - 2] != '\r' || line[n - 1] != '\n') std::abort();
    check_state(*state);
  }
  return 0;
}
