// HTTP Digest access authentication (RFC 2617) over DigestState: hex
// digests, HA1 and response, taking a challenge, writing the Authorization
// line. Only GET is authorised; the entity body is always empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/http/digest_state.h"
#include "core/http/md5.h"

namespace zuv {

inline constexpr std::size_t kHexDigestSize = 33;  // 32 characters and a NUL

// 32 lowercase hexadecimal characters, high nibble first, then a NUL.
void digest_to_hex(const std::uint8_t digest[kMd5DigestSize], char out[kHexDigestSize]);

// HA1 = MD5(user:realm:password); for md5-sess (any letter case) it is
// MD5(raw first digest:nonce:cnonce).
void digest_ha1(const char* algorithm, const char* user, const char* realm,
                const char* password, const char* nonce, const char* cnonce,
                char out[kHexDigestSize]);

// The request digest for HA1 and the challenge values; with an empty qop the
// RFC 2069 form HA1:nonce:HA2.
void digest_response(const char* ha1, const char* nonce, const char* nonce_count,
                     const char* cnonce, const char* qop, const char* method, const char* uri,
                     const char* entity_body, char out[kHexDigestSize]);

// Takes the challenge that starts at a WWW-Authenticate header and runs to the
// end of the received answer. 0 when taken (realm and nonce present), 1 when
// not (a realm found before a missing nonce has still been stored).
int digest_parse_challenge(std::string_view challenge, DigestState* state);

// Writes "Authorization: Digest ...\r\n" for a GET of path into out (capacity
// cap, always NUL-terminated when cap > 0) and stores path as the uri.
// Returns the number of characters written.
std::size_t digest_authorization_line(DigestState* state, const char* path, char* out,
                                      std::size_t cap);

}  // namespace zuv
