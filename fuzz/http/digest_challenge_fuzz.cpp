// Fuzzes the taking of a Digest challenge and the Authorization line built
// from it. The input is the challenge, optionally followed by a zero byte and
// the user name as typed. The challenge is given exactly as received, without
// a zero byte after it, so a read past its end is caught by the address
// sanitizer. Whatever the device sends and the user types, the line must stay
// one well-formed header line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "core/http/digest.h"
#include "core/session/digest_state.h"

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

// Whether the qop directive of the challenge's header lists "auth" or
// "auth-int" among comma-separated tokens (any letter case).
bool offers_usable_qop(std::string_view challenge) {
  if (!digest_challenge_directives(challenge, &challenge)) return false;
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

// The user name as the line must carry it: quotes and backslashes escaped,
// control characters left out.
std::string quoted(std::string_view user) {
  std::string out;
  for (char c : user) {
    auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u == 0x7f) continue;
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// Whether the line is "Authorization: Digest " and a comma-separated list of
// name=value directives, each value a token or a whole quoted string (the
// qop: any text without a quote), ended by the one line break at its end.
bool well_formed(std::string_view line) {
  constexpr std::string_view kStart = "Authorization: Digest ";
  if (line.substr(0, kStart.size()) != kStart) return false;
  if (line.size() < kStart.size() + 2 || line.substr(line.size() - 2) != "\r\n") return false;
  std::string_view rest = line.substr(kStart.size(), line.size() - kStart.size() - 2);
  if (rest.find_first_of("\r\n") != std::string_view::npos) return false;
  while (true) {
    std::size_t eq = rest.find('=');
    if (eq == 0 || eq == std::string_view::npos) return false;
    std::string_view name = rest.substr(0, eq);
    for (char c : name)
      if (!(c >= 'a' && c <= 'z')) return false;
    rest.remove_prefix(eq + 1);
    if (name == "qop") {
      // The qop is echoed unquoted as the device sent it, a list included;
      // the nonce count and the client nonce always end the line after it.
      std::size_t end = rest.rfind(",nc=");
      if (end == 0 || end == std::string_view::npos) return false;
      if (rest.substr(0, end).find('"') != std::string_view::npos) return false;
      rest.remove_prefix(end);
    } else if (!rest.empty() && rest.front() == '"') {
      std::size_t i = 1;
      while (i < rest.size() && rest[i] != '"') i += rest[i] == '\\' ? 2 : 1;
      if (i >= rest.size()) return false;  // the closing quote was escaped or is missing
      rest.remove_prefix(i + 1);
    } else {
      std::size_t end = rest.find(',');
      std::string_view token = rest.substr(0, end);
      if (token.empty() || token.find_first_of("\" \t") != std::string_view::npos) return false;
      rest.remove_prefix(token.size());
    }
    if (rest.empty()) return true;
    if (rest.front() != ',') return false;
    rest.remove_prefix(1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const void* zero = std::memchr(data, 0, size);
  std::size_t challenge_size =
      zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - data) : size;
  auto copy = std::make_unique<char[]>(challenge_size == 0 ? 1 : challenge_size);
  if (challenge_size > 0) std::memcpy(copy.get(), data, challenge_size);
  std::string_view challenge(copy.get(), challenge_size);

  auto state = std::make_unique<DigestState>();
  std::memset(state.get(), 0, sizeof *state);
  std::strcpy(state->user, "admin");
  if (zero) {
    std::size_t n = size - challenge_size - 1;
    n = n < sizeof state->user - 1 ? n : sizeof state->user - 1;
    std::memcpy(state->user, data + challenge_size + 1, n);
    state->user[n] = '\0';  // a zero byte in the name ends it, as in a text field
  }
  std::strcpy(state->password, "secret");
  std::strcpy(state->last_nonce, "previous");
  state->nonce_count = 7;
  const DigestState before = *state;

  int taken = digest_parse_challenge(challenge, state.get());
  if (taken != 0 && taken != 1) std::abort();
  check_state(*state);
  if (taken != 0) {
    // Not taken: at most the realm changed, and only to a value that can be
    // echoed.
    DigestState rest = *state;
    std::memcpy(rest.realm, before.realm, sizeof rest.realm);
    if (std::memcmp(&rest, &before, sizeof rest) != 0) std::abort();
    if (std::strpbrk(state->realm, "\r\n\"")) std::abort();
    return 0;
  }
  // A nonce that differs from the last one restarts the count.
  if (std::strcmp(state->nonce, state->last_nonce) != 0) std::abort();
  if (state->nonce_count != 0 && state->nonce_count != 7) std::abort();
  if (std::strlen(state->cnonce) < 1 || std::strlen(state->cnonce) > 4) std::abort();
  // A list of protections is never echoed whole when it offers a token the
  // client can answer.
  if (std::strchr(state->qop, ',') && offers_usable_qop(challenge)) std::abort();
  ++state->nonce_count;
  char line[2048];
  std::size_t n = digest_authorization_line(state.get(), "/admin/advanced", line, sizeof line);
  if (n >= sizeof line || std::strlen(line) != n) std::abort();
  std::string_view written(line, n);
  // No line break but the one that ends the line: nothing the device sent or
  // the user typed can add a header line to the request.
  if (written.find_first_of("\r\n") != n - 2) std::abort();
  if (!well_formed(written)) std::abort();
  std::string user = "Authorization: Digest username=\"" + quoted(state->user) + "\",";
  if (written.substr(0, user.size()) != user) std::abort();
  check_state(*state);
  return 0;
}
