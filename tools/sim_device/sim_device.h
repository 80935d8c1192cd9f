// zuv-sim-device: a simulated ZUV device for tests, demonstrations and trying
// the utility without hardware. It serves the admin page over HTTP (with
// optional Digest authentication), fetches an image with a real TFTP client
// when told to, checks and stores it, and "restarts" into the new version; in
// recovery mode it answers the multicast discovery protocol instead.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zuvsim {

struct Options {
  std::uint32_t address = 0;  // host order
  int http_port = 80;
  std::string log_path;

  std::string product = "ZUV-4100";
  std::uint8_t mac[6] = {0x00, 0x0e, 0x08, 0x1a, 0x2b, 0x3c};
  std::string version = "4.0.1.1";
  std::string hardware = "2.1";
  std::string serial = "ZUV41000001";

  std::string user = "admin";
  std::string password;  // empty: no authentication
  std::string realm = "ZUV admin";
  bool renew_nonce = false;
  int stale_after = 0;  // > 0: a nonce goes stale after that many good answers

  std::string tftp_client = "curl";  // or "tftp"
  std::string store_path;
  int restart_ms = 10000;

  bool silent = false;
  bool refuse = false;
  bool never_fetch = false;
  bool no_return = false;
  bool reject_image = false;  // fetch, then restart into the old version
  // What /admin/advanced answers after a restart: the page, "404", "500", or
  // "no-version" (the page without its Software Version row).
  std::string after_restart = "page";
  std::uint32_t fetch_from = 0;

  bool recovery = false;
  int answer_attempt = 1;
  int reply_size = 100;
  std::string reply_serial;  // empty: the serial number
  bool has_report_address = false;
  std::uint32_t report_address = 0;
};

// Parses the command line. On failure returns false with a message.
bool parse_options(int argc, char** argv, Options* out, std::string* error);
void print_usage(std::FILE* to);

std::string dotted(std::uint32_t address);
bool parse_dotted(std::string_view text, std::uint32_t* out);
std::string mac_text(const std::uint8_t (&mac)[6]);  // 12 upper-case hex digits

// The event log: one line per event, flushed at once (stdout without a path).
void log_open(const std::string& path);
void log_line(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Monotonic milliseconds.
std::int64_t now_ms();

// What a fetched image's header says, or why it is refused.
struct HeaderCheck {
  bool ok = false;
  std::string version;  // the text at offset 92
  std::string reason;
};
HeaderCheck check_image_header(const std::vector<std::uint8_t>& image);

// HTTP Digest (MD5, qop auth) on the device's side.
class DigestGuard {
 public:
  explicit DigestGuard(const Options& options);
  bool enabled() const { return !password_.empty(); }

  enum class Verdict { Granted, Challenge, StaleChallenge, BadRequest };
  // Judges a request's Authorization header value ("" when it has none).
  Verdict judge(std::string_view target, std::string_view authorization);
  // The WWW-Authenticate value for a 401 after the given verdict. A stale
  // verdict or --nonce renew issues a new nonce first.
  std::string challenge(Verdict verdict);
  // A restart forgets every nonce handed out.
  void forget();

 private:
  std::string new_nonce();
  std::string user_, password_, realm_;
  bool renew_;
  int stale_after_;
  std::string opaque_;
  std::string nonce_;                   // the current nonce ("" before the first)
  std::map<std::string, int> retired_;  // earlier nonces (for stale answers)
  unsigned long last_nc_ = 0;
  int good_answers_ = 0;
  bool force_new_ = false;
};

// The parameters of a Digest Authorization value, names lower-cased; empty
// when the scheme is not Digest.
std::map<std::string, std::string> parse_digest_parameters(std::string_view value);
std::string md5_hex(std::string_view text);

}  // namespace zuvsim
