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

// The value of a quoted directive: the first occurrence of key (which ends
// with the opening quote) anywhere in text, up to the next quote or the end.
bool quoted_value(std::string_view text, std::string_view key, std::string_view* value) {
  std::size_t at = text.find(key);
  if (at == std::string_view::npos) return false;
  std::string_view rest = text.substr(at + key.size());
  std::size_t end = rest.find('"');
  *value = rest.substr(0, end == std::string_view::npos ? rest.size() : end);
  return true;
}

bool is_token_end(char c) { return c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// RFC 2617 writes the algorithm as a bare token (algorithm=MD5); some devices
// quote it. The quoted form is looked for first, as a device would expect.
bool algorithm_value(std::string_view text, std::string_view* value) {
  if (quoted_value(text, "algorithm=\"", value)) return true;
  std::size_t at = text.find("algorithm=");
  if (at == std::string_view::npos) return false;
  std::string_view rest = text.substr(at + 10);
  std::size_t end = 0;
  while (end < rest.size() && !is_token_end(rest[end])) ++end;
  *value = rest.substr(0, end);
  return true;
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

void digest_ha1(const char* algorithm, const char* user, const char* realm,
                const char* password, const char* nonce, const char* cnonce,
                char out[kHexDigestSize]) {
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

int digest_parse_challenge(std::string_view challenge, DigestState* state) {
  std::string_view value;
  if (!quoted_value(challenge, "realm=\"", &value)) return 1;
  copy_text(state->realm, value);
  if (!quoted_value(challenge, "nonce=\"", &value)) return 1;
  copy_text(state->nonce, value);
  // Compared after the cut, so a long nonce compares by its first 127.
  if (std::strcmp(state->nonce, state->last_nonce) != 0) {
    copy_text(state->last_nonce, state->nonce);
    state->nonce_count = 0;
  }
  format_text(state->cnonce, sizeof state->cnonce, "%x", static_cast<unsigned>(random_draw()));
  if (algorithm_value(challenge, &value))
    copy_text(state->algorithm, value);
  else
    state->algorithm[0] = '\0';
  if (quoted_value(challenge, "qop=\"", &value))
    copy_text(state->qop, choose_qop(value));
  else
    state->qop[0] = '\0';
  if (quoted_value(challenge, "opaque=\"", &value))
    copy_text(state->opaque, value);
  else
    state->opaque[0] = '\0';
  return 0;
}

std::size_t digest_authorization_line(DigestState* state, const char* path, char* out,
                                      std::size_t cap) {
  if (cap == 0) return 0;
  copy_text(state->uri, path);
  char nonce_count[9] = "";
  if (state->qop[0] != '\0') format_text(nonce_count, sizeof nonce_count, "%08x", state->nonce_count);
  char ha1[kHexDigestSize];
  char response[kHexDigestSize];
  digest_ha1(state->algorithm, state->user, state->realm, state->password, state->nonce,
             state->cnonce, ha1);
  digest_response(ha1, state->nonce, nonce_count, state->cnonce, state->qop, "GET", state->uri,
                  "", response);
  std::size_t n = format_text(
      out, cap,
      "Authorization: Digest username=\"%s\",realm=\"%s\",nonce=\"%s\",uri=\"%s\","
      "algorithm=\"%s\",response=\"%s\"",
      state->user, state->realm, state->nonce, state->uri, state->algorithm, response);
  if (state->opaque[0] != '\0')
    n += format_text(out + n, cap - n, ",opaque=\"%s\"", state->opaque);
  if (state->qop[0] != '\0')
    n += format_text(out + n, cap - n, ",qop=%s,nc=%08x,cnonce=\"%s\"", state->qop,
                     state->nonce_count, state->cnonce);
  n += format_text(out + n, cap - n, "\r\n");
  return n;
}

}  // namespace zuv
