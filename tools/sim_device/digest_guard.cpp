// HTTP Digest authentication (RFC 2617: MD5, qop auth) as a device checks it.
// The device offers one algorithm and one qop and holds answers to them
// strictly: a missing field, another algorithm or qop, a uri that is not the
// request target, or a missing opaque is refused.
#include <openssl/evp.h>
#include <sys/random.h>

#include <cstdlib>

#include "sim_device.h"

namespace zuvsim {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string random_hex(int bytes) {
  std::uint8_t buf[32] = {};
  if (bytes > 32) bytes = 32;
  ssize_t got = ::getrandom(buf, static_cast<std::size_t>(bytes), 0);
  if (got != bytes) {
    // No entropy to be had: the clock still makes nonces that differ.
    std::int64_t t = now_ms();
    for (int i = 0; i < bytes; ++i) buf[i] = static_cast<std::uint8_t>(t >> (8 * (i % 8)));
  }
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < bytes; ++i) {
    out += digits[buf[i] >> 4];
    out += digits[buf[i] & 15];
  }
  return out;
}

}  // namespace

std::string md5_hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += digits[digest[i] >> 4];
    out += digits[digest[i] & 15];
  }
  return out;
}

std::map<std::string, std::string> parse_digest_parameters(std::string_view v) {
  std::map<std::string, std::string> out;
  std::size_t at = 0;
  auto skip = [&](const char* chars) {
    while (at < v.size() && std::string_view(chars).find(v[at]) != std::string_view::npos) ++at;
  };
  skip(" \t");
  if (lower(v.substr(at, 6)) != "digest" || (at + 6 < v.size() && v[at + 6] != ' ')) return out;
  at += 6;
  while (at < v.size()) {
    skip(" \t,");
    std::size_t name_start = at;
    while (at < v.size() && v[at] != '=' && v[at] != ',' && v[at] != ' ') ++at;
    std::string name = lower(v.substr(name_start, at - name_start));
    skip(" \t");
    if (at >= v.size() || v[at] != '=') {
      if (!name.empty()) out[name] = "";
      continue;
    }
    ++at;
    skip(" \t");
    std::string value;
    if (at < v.size() && v[at] == '"') {
      ++at;
      while (at < v.size() && v[at] != '"') {
        if (v[at] == '\\' && at + 1 < v.size()) ++at;
        value += v[at++];
      }
      ++at;  // the closing quote
    } else {
      while (at < v.size() && v[at] != ',' && v[at] != ' ' && v[at] != '\t') value += v[at++];
    }
    if (!name.empty()) out[name] = value;
  }
  return out;
}

DigestGuard::DigestGuard(const Options& o)
    : user_(o.user),
      password_(o.password),
      realm_(o.realm),
      renew_(o.renew_nonce),
      stale_after_(o.stale_after),
      opaque_(random_hex(8)) {}

std::string DigestGuard::new_nonce() {
  if (!nonce_.empty()) retired_[nonce_] = 1;
  // A device remembers few nonces; drop the oldest beyond a handful.
  while (retired_.size() > 16) retired_.erase(retired_.begin());
  nonce_ = random_hex(16);
  last_nc_ = 0;
  good_answers_ = 0;
  return nonce_;
}

void DigestGuard::forget() {
  nonce_.clear();
  retired_.clear();
  last_nc_ = 0;
  good_answers_ = 0;
}

DigestGuard::Verdict DigestGuard::judge(std::string_view target, std::string_view authorization) {
  if (authorization.empty()) return Verdict::Challenge;
  auto p = parse_digest_parameters(authorization);
  if (p.empty()) return Verdict::Challenge;
  for (const char* required :
       {"username", "realm", "nonce", "uri", "response", "qop", "nc", "cnonce"})
    if (p.find(required) == p.end()) return Verdict::BadRequest;
  if (p["uri"] != target) return Verdict::BadRequest;
  if (p["qop"] != "auth") return Verdict::BadRequest;
  if (p.count("algorithm") && lower(p["algorithm"]) != "md5") return Verdict::BadRequest;
  if (p["username"] != user_ || p["realm"] != realm_) return Verdict::Challenge;
  if (p["opaque"] != opaque_) return Verdict::Challenge;

  const std::string& nonce = p["nonce"];
  bool current = !nonce_.empty() && nonce == nonce_;
  if (!current && retired_.find(nonce) == retired_.end()) return Verdict::Challenge;

  std::string ha1 = md5_hex(user_ + ":" + realm_ + ":" + password_);
  std::string ha2 = md5_hex("GET:" + p["uri"]);
  std::string expected =
      md5_hex(ha1 + ":" + nonce + ":" + p["nc"] + ":" + p["cnonce"] + ":auth:" + ha2);
  if (lower(p["response"]) != expected) return Verdict::Challenge;
  // A right answer on an old nonce, or on one that has served its count.
  if (!current || (stale_after_ > 0 && good_answers_ >= stale_after_))
    return Verdict::StaleChallenge;

  char* end = nullptr;
  unsigned long nc = std::strtoul(p["nc"].c_str(), &end, 16);
  if (p["nc"].size() != 8 || *end != '\0' || nc <= last_nc_) {
    // A replayed count: refused, and the nonce is not handed out again.
    force_new_ = true;
    return Verdict::Challenge;
  }
  last_nc_ = nc;
  ++good_answers_;
  return Verdict::Granted;
}

std::string DigestGuard::challenge(Verdict verdict) {
  bool stale = verdict == Verdict::StaleChallenge;
  if (nonce_.empty() || stale || renew_ || force_new_) new_nonce();
  force_new_ = false;
  std::string value = "Digest realm=\"" + realm_ + "\", nonce=\"" + nonce_ + "\", opaque=\"" +
                      opaque_ + "\", algorithm=MD5, qop=\"auth\"";
  if (stale) value += ", stale=true";
  return value;
}

}  // namespace zuvsim
