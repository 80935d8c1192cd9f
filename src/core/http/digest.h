// HTTP Digest access authentication (RFC 2617) over DigestState: hex
// digests, HA1 and response, taking a challenge, writing the Authorization
// line. Only GET is authorised; the entity body is always empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/http/md5.h"
#include "core/session/digest_state.h"

namespace zuv {

inline constexpr std::size_t kHexDigestSize = 33;  // 32 characters and a NUL

// 32 lowercase hexadecimal characters, high nibble first, then a NUL.
void digest_to_hex(const std::uint8_t digest[kMd5DigestSize], char out[kHexDigestSize]);

// HA1 = MD5(user:realm:password); for md5-sess (any letter case) it is
// MD5(raw first digest:nonce:cnonce).
void digest_ha1(const char* algorithm, const char* user, const char* realm, const char* password,
                const char* nonce, const char* cnonce, char out[kHexDigestSize]);

// The request digest for HA1 and the challenge values; with an empty qop the
// RFC 2069 form HA1:nonce:HA2.
void digest_response(const char* ha1, const char* nonce, const char* nonce_count,
                     const char* cnonce, const char* qop, const char* method, const char* uri,
                     const char* entity_body, char out[kHexDigestSize]);

// The name of the header that carries a challenge, matched with its case.
inline constexpr std::string_view kAuthenticateHeader = "WWW-Authenticate:";

// For the WWW-Authenticate header that starts text (its name may be left
// off): true when its scheme is Digest (any letter case), with the text after
// the scheme word up to the end of that header (lines folded into it
// included) in *directives. false for any other scheme.
bool digest_challenge_directives(std::string_view text, std::string_view* directives);

// The algorithm the directives name: the quoted algorithm="..." form, else
// the bare token algorithm=MD5, which ends at a comma, blank, quote or line
// break. false when the directives name none.
bool digest_challenge_algorithm(std::string_view directives, std::string_view* value);

// Takes the Digest challenge of the WWW-Authenticate header that starts
// `challenge`; every directive is read from that header alone. 0 when taken
// (realm and nonce present), 1 when not: another scheme, no realm, a value
// holding a line break or a quote (then nothing is stored), or no nonce (a
// realm found is still stored).
int digest_parse_challenge(std::string_view challenge, DigestState* state);

// Writes "Authorization: Digest ...\r\n" for a GET of path into out (capacity
// cap, always NUL-terminated when cap > 0) and stores path as the uri. The
// user name is written as a quoted string (a quote or backslash escaped);
// the hash uses it as typed. Returns the number of characters written.
std::size_t digest_authorization_line(DigestState* state, const char* path, char* out,
                                      std::size_t cap);

}  // namespace zuv
