// Authentication state of the whole run: credentials, the latest Digest
// challenge and the nonce count under it.
#pragma once

#include <cstdint>

namespace zuv {

struct DigestState {
  std::uint32_t nonce_count;  // authorised requests sent under last_nonce
  char last_nonce[128];       // the nonce the count runs under
  char nonce[128];            // nonce of the latest challenge taken
  char cnonce[128];           // client nonce made for that challenge
  char user[128];
  char password[128];  // empty: requests carry no Authorization line
  char realm[128];
  char qop[16];
  char algorithm[16];
  char uri[128];  // digest-uri of the request being authorised
  char opaque[128];
};

}  // namespace zuv
