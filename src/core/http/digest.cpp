#include "core/http/digest.h"

#include <cstdio>
#include <cstring>

#include "core/common/text.h"
#include "core/session/session.h"

namespace zuv {

namespace {

void md5_text(Md5Context* context, std::string_view text) {
  md5_update(context, text.data(), text.size());
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_line_break(char c) { return c == '\r' || c == '\n'; }

// The text of the header that starts `text` (its name included), up to the
// line break that ends it. A line that begins with a blank or a tab continues
// the header before it.
std::string_view header_text(std::string_view text) {
  std::size_t end = 0;
  while (true) {
    std::size_t lf = text.find('\n', end);
    if (lf == std::string_view::npos) return text;
    if (lf + 1 < text.size() && is_blank(text[lf + 1])) {
      end = lf + 1;
      continue;
    }
    std::size_t stop = lf > 0 && text[lf - 1] == '\r' ? lf - 1 : lf;
    return text.substr(0, stop);
  }
}

// A quoted directive's value: from after the key (which ends with the
// opening quote) up to the closing quote, or to the end of the header when
// it has none. A backslash takes the character after it into the value, so
// an escaped quote does not end it.
bool quoted_value(std::string_view directives, std::string_view key, std::string_view* value) {
  std::size_t at = directives.find(key);
  if (at == std::string_view::npos) return false;
  std::string_view rest = directives.substr(at + key.size());
  std::size_t end = 0;
  while (end < rest.size() && rest[end] != '"') end += rest[end] == '\\' ? 2 : 1;
  *value = rest.substr(0, end < rest.size() ? end : rest.size());
  return true;
}

// Whether a value can stand between the quotes of a request header as it is:
// no line break and no quote, escaped or not, and no backslash left without
// the character it escapes.
bool fits_quoted(std::string_view value) {
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == '\\') {
      if (++i == value.size()) return false;
      c = value[i];
    }
    if (c == '"' || is_line_break(c)) return false;
  }
  return true;
}

// Copies a value into a field, cut at its capacity but never between a
// backslash and the character it escapes.
template <std::size_t N>
void copy_value(char (&field)[N], std::string_view value) {
  std::size_t n = 0;
  while (n < value.size()) {
    std::size_t step = value[n] == '\\' ? 2 : 1;
    if (n + step > N - 1) break;
    n += step;
  }
  copy_text(field, value.substr(0, n));
}

// Writes text between quotes as a quoted string: a quote or a backslash gets
// a backslash before it; control characters, which no quoted string holds,
// are left out.
void quote_text(const char* text, char* out, std::size_t cap) {
  std::size_t n = 0;
  for (; *text != '\0' && n + 1 < cap; ++text) {
    auto c = static_cast<unsigned char>(*text);
    if ((c < 0x20 && c != '\t') || c == 0x7f) continue;
    if (c == '"' || c == '\\') {
      if (n + 2 >= cap) break;
      out[n++] = '\\';
    }
    out[n++] = static_cast<char>(c);
  }
  out[n] = '\0';
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A qop that offers a list of protections: one of them must be chosen, since
// a server checks the response against the single token echoed. "auth" is
// preferred, then "auth-int". A single token (or a list offering neither) is
// kept as it stands.
std::string_view choose_qop(std::string_view offered) {
  if (offered.find(',') == std::string_view::npos) return offered;
  std::string_view auth_int;
  std::string_view rest = offered;
  while (true) {
    std::size_t comma = rest.find(',');
    std::string_view token = trim_blanks(rest.substr(0, comma));
    if (equals_ignoring_case(token, "auth")) return token;
    if (auth_int.empty() && equals_ignoring_case(token, "auth-int")) auth_int = token;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return auth_int.empty() ? offered : auth_int;
}

}  // namespace

void digest_to_hex(const std::uint8_t digest[kMd5DigestSize], char out[kHexDigestSize]) {
  static const char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < kMd5DigestSize; ++i) {
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 15];
  }
  out[32] = '\0';
}

void digest_ha1(const char* algorithm, const char* user, const char* realm, const char* password,
                const char* nonce, const char* cnonce, char out[kHexDigestSize]) {
  Md5Context context;
  std::uint8_t d[kMd5DigestSize];
  md5_init(&context);
  md5_text(&context, user);
  md5_text(&context, ":");
  md5_text(&context, realm);
  md5_text(&context, ":");
  md5_text(&context, password);
  md5_final(d, &context);
  if (equals_ignoring_case(algorithm, "md5-sess")) {
    md5_init(&context);
    md5_update(&context, d, sizeof d);  // the raw 16 bytes, not their hex text
    md5_text(&context, ":");
    md5_text(&context, nonce);
    md5_text(&context, ":");
    md5_text(&context, cnonce);
    md5_final(d, &context);
  }
  digest_to_hex(d, out);
}

void digest_response(const char* ha1, const char* nonce, const char* nonce_count,
                     const char* cnonce, const char* qop, const char* method, const char* uri,
                     const char* entity_body, char out[kHexDigestSize]) {
  Md5Context context;
  std::uint8_t d[kMd5DigestSize];
  char ha2[kHexDigestSize];
  md5_init(&context);
  md5_text(&context, method);
  md5_text(&context, ":");
  md5_text(&context, uri);
  if (equals_ignoring_case(qop, "auth-int")) {
    Md5Context body;
    std::uint8_t body_digest[kMd5DigestSize];
    char body_hex[kHexDigestSize];
    md5_init(&body);
    md5_text(&body, entity_body);
    md5_final(body_digest, &body);
    digest_to_hex(body_digest, body_hex);
    md5_text(&context, ":");
    md5_text(&context, body_hex);
  }
  md5_final(d, &context);
  digest_to_hex(d, ha2);

  md5_init(&context);
  md5_text(&context, ha1);
  md5_text(&context, ":");
  md5_text(&context, nonce);
  md5_text(&context, ":");
  if (qop[0] != '\0') {
    md5_text(&context, nonce_count);
    md5_text(&context, ":");
    md5_text(&context, cnonce);
    md5_text(&context, ":");
    md5_text(&context, qop);
    md5_text(&context, ":");
  }
  md5_text(&context, ha2);
  md5_final(d, &context);
  digest_to_hex(d, out);
}

bool digest_challenge_directives(std::string_view text, std::string_view* directives) {
  std::string_view header = header_text(text);
  if (header.substr(0, kAuthenticateHeader.size()) == kAuthenticateHeader)
    header.remove_prefix(kAuthenticateHeader.size());
  while (!header.empty() && is_blank(header.front())) header.remove_prefix(1);
  std::size_t scheme_end = 0;
  while (scheme_end < header.size() && !is_blank(header[scheme_end]) &&
         !is_line_break(header[scheme_end]))
    ++scheme_end;
  if (!equals_ignoring_case(header.substr(0, scheme_end), "Digest")) return false;
  *directives = header.substr(scheme_end);
  return true;
}

bool digest_challenge_algorithm(std::string_view directives, std::string_view* value) {
  if (quoted_value(directives, "algorithm=\"", value)) return true;
  constexpr std::string_view kKey = "algorithm=";
  std::size_t at = directives.find(kKey);
  if (at == std::string_view::npos) return false;
  std::string_view rest = directives.substr(at + kKey.size());
  std::size_t end = 0;
  while (end < rest.size() && rest[end] != ',' && rest[end] != '"' && !is_blank(rest[end]) &&
         !is_line_break(rest[end]))
    ++end;
  *value = rest.substr(0, end);
  return true;
}

int digest_parse_challenge(std::string_view challenge, DigestState* state) {
  std::string_view directives;
  if (!digest_challenge_directives(challenge, &directives)) return 1;
  std::string_view realm, nonce, algorithm, qop, opaque;
  if (!quoted_value(directives, "realm=\"", &realm)) return 1;
  bool has_nonce = quoted_value(directives, "nonce=\"", &nonce);
  bool has_algorithm = digest_challenge_algorithm(directives, &algorithm);
  bool has_qop = quoted_value(directives, "qop=\"", &qop);
  bool has_opaque = quoted_value(directives, "opaque=\"", &opaque);
  // Every value is echoed between quotes in the next request: one that
  // cannot stand there refuses the whole challenge, and nothing of it is kept.
  for (std::string_view v : {realm, nonce, algorithm, qop, opaque})
    if (!fits_quoted(v)) return 1;

  copy_value(state->realm, realm);
  if (!has_nonce) return 1;
  copy_value(state->nonce, nonce);
  // Compared after the cut, so a long nonce compares by its first 127.
  if (std::strcmp(state->nonce, state->last_nonce) != 0) {
    copy_text(state->last_nonce, state->nonce);
    state->nonce_count = 0;
  }
  format_text(state->cnonce, sizeof state->cnonce, "%x", static_cast<unsigned>(random_draw()));
  copy_value(state->algorithm, has_algorithm ? algorithm : std::string_view());
  copy_value(state->qop, has_qop ? choose_qop(qop) : std::string_view());
  copy_value(state->opaque, has_opaque ? opaque : std::string_view());
  return 0;
}

std::size_t digest_authorization_line(DigestState* state, const char* path, char* out,
                                      std::size_t cap) {
  if (cap == 0) return 0;
  copy_text(state->uri, path);
  char nonce_count[9] = "";
  if (state->qop[0] != '\0')
    format_text(nonce_count, sizeof nonce_count, "%08x", state->nonce_count);
  char ha1[kHexDigestSize];
  char response[kHexDigestSize];
  digest_ha1(state->algorithm, state->user, state->realm, state->password, state->nonce,
             state->cnonce, ha1);
  digest_response(ha1, state->nonce, nonce_count, state->cnonce, state->qop, "GET", state->uri, "",
                  response);
  // The user name as typed enters the hash; the line carries it quoted.
  char user[2 * sizeof state->user];
  quote_text(state->user, user, sizeof user);
  std::size_t n =
      format_text(out, cap,
                  "Authorization: Digest username=\"%s\",realm=\"%s\",nonce=\"%s\",uri=\"%s\","
                  "algorithm=\"%s\",response=\"%s\"",
                  user, state->realm, state->nonce, state->uri, state->algorithm, response);
  if (state->opaque[0] != '\0') n += format_text(out + n, cap - n, ",opaque=\"%s\"", state->opaque);
  if (state->qop[0] != '\0')
    n += format_text(out + n, cap - n, ",qop=%s,nc=%08x,cnonce=\"%s\"", state->qop,
                     state->nonce_count, state->cnonce);
  n += format_text(out + n, cap - n, "\r\n");
  return n;
}

}  // namespace zuv
