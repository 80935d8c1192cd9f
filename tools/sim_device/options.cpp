// Command line, event log and small helpers of the simulated device.
#include <time.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "sim_device.h"

namespace zuvsim {

namespace {

// Stays null until log_open opens a file; log_line writes to stdout while it is null, so a failed
// or skipped open still leaves events visible.
std::FILE* g_log = nullptr;

// strtol takes base 10 and skips leading whitespace. The value is refused when no digit was read,
// when any character follows the number, or when it falls outside [low, high], so "80x" and ""
// fail. A long that overflows clamps to LONG_MAX, which is above any high passed here. *out is
// written only on success.
bool parse_int(const char* text, int low, int high, int* out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < low || v > high) return false;
  *out = static_cast<int>(v);
  return true;
}

// Separators ':', '-' and '.' are skipped wherever they appear and in any number. Exactly 12 hex
// digits of either case are required, and each pair becomes one byte, high nibble first. For
// example, "00-0e-08-1A-2B-3C" gives 00 0E 08 1A 2B 3C.
bool parse_mac(std::string_view text, std::uint8_t (&out)[6]) {
  int digits = 0;
  std::uint8_t bytes[6] = {};
  for (char c : text) {
    if (c == ':' || c == '-' || c == '.') continue;
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else
      return false;
    if (digits == 12) return false;
    // An even digit lands in the low nibble and is shifted up when its odd partner is ORed in. For
    // example, 'A' gives 0x0A, then 'B' gives 0xAB.
    bytes[digits / 2] = static_cast<std::uint8_t>(bytes[digits / 2] << 4 | v);
    ++digits;
  }
  if (digits != 12) return false;
  // out is copied only after all 12 digits are read, so a bad --mac leaves the Options default
  // untouched.
  std::memcpy(out, bytes, 6);
  return true;
}

}  // namespace

void print_usage(std::FILE* to) {
  std::fprintf(
      to,
      "usage: zuv-sim-device --address A.B.C.D [options]\n"
      "\n"
      "A simulated ZUV device. It serves /admin/advanced on HTTP port 80 of its\n"
      "address, and /admin/upgrade?tftp://A.B.C.D:PORT/NAME makes it fetch NAME with a\n"
      "real TFTP client, check the header, store the bytes and restart into the\n"
      "version named at offset 92 of the image.\n"
      "\n"
      "  --address A.B.C.D      the device's address (required)\n"
      "  --http-port N          HTTP port (default 80)\n"
      "  --log PATH             one line per event, flushed at once (default: stdout)\n"
      "  --product TEXT         device page fields: product name (ZUV-4100),\n"
      "  --mac HEX              MAC address, 12 hex digits, separators allowed\n"
      "                         (000E081A2B3C),\n"
      "  --version TEXT         software version before the upgrade (4.0.1.1),\n"
      "  --hardware TEXT        hardware version (2.1),\n"
      "  --serial TEXT          serial number (ZUV41000001)\n"
      "  --password P           protect /admin/advanced and /admin/upgrade with Digest\n"
      "  --user U               user name (admin)\n"
      "  --realm R              realm (ZUV admin)\n"
      "  --nonce keep|renew     keep one nonce, or a new one at every challenge (keep)\n"
      "  --stale-after N        a nonce goes stale after N good answers\n"
      "  --tftp-client curl|tftp  the TFTP client that fetches the image (curl)\n"
      "  --store PATH           where the fetched image is kept (default: a temporary\n"
      "                         file, removed at the end)\n"
      "  --restart-ms N         no HTTP for N ms after the fetch (10000)\n"
      "  --silent               accept HTTP connections and close them unanswered;\n"
      "                         in recovery mode, never reply\n"
      "  --refuse               nothing listens on the HTTP port\n"
      "  --never-fetch          answer the upgrade request but never fetch\n"
      "  --no-return            after the restart, accept and close unanswered\n"
      "  --reject-image         fetch and check the image, then restart into the old\n"
      "                         version without storing it\n"
      "  --after-restart page|404|500|no-version\n"
      "                         what /admin/advanced answers after the restart: the\n"
      "                         page, 404 Not Found, 500 Internal Server Error, or the\n"
      "                         page without its Software Version row (page)\n"
      "  --fetch-from A.B.C.D   the TFTP client's local address (a second address of\n"
      "                         the device, which also serves HTTP; curl only)\n"
      "  --recovery             recovery mode: answer discovery on 234.4.8.10\n"
      "  --answer-attempt N     answer from the N-th discovery request on (1)\n"
      "  --reply-size N         bytes of each reply datagram (100)\n"
      "  --reply-serial X       serial number put into replies\n"
      "  --report-address A.B.C.D  address put into replies (default: --address)\n"
      "\n"
      "Log lines: ready: ... (listening; in recovery mode, joined), connection from A\n"
      "to B, request \"PATH\", challenge [stale], authorized, fetch URL, fetched N bytes,\n"
      "fetch failed ..., image refused: REASON, image rejected, stored PATH version\n"
      "\"V\", restarting, back, serving version \"V\", serial \"X\", reply N bytes to A,\n"
      "command port N name \"X\", stopped.\n"
      "\n"
      "Ends on SIGTERM or SIGINT.\n");
}

// Flags without values are tried first, then --help, then options that consume the next argument.
// Fields not named keep their Options defaults, and a repeated option overwrites the earlier one.
// A false return with an empty error means help was asked for, while any other false return
// carries a message.
bool parse_options(int argc, char** argv, Options* o, std::string* error) {
  bool have_address = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto flag = [&](const char* name, bool* target) {
      if (a != name) return false;
      *target = true;
      return true;
    };
    if (flag("--silent", &o->silent) || flag("--refuse", &o->refuse) ||
        flag("--never-fetch", &o->never_fetch) || flag("--no-return", &o->no_return) ||
        flag("--recovery", &o->recovery) || flag("--reject-image", &o->reject_image))
      continue;
    // The empty message tells the caller to print usage rather than an error.
    if (a == "--help" || a == "-h") {
      *error = "";
      return false;
    }
    static const char* const kValued[] = {"--address",      "--http-port",    "--log",
                                          "--product",      "--mac",          "--version",
                                          "--hardware",     "--serial",       "--password",
                                          "--user",         "--realm",        "--nonce",
                                          "--stale-after",  "--tftp-client",  "--store",
                                          "--restart-ms",   "--fetch-from",   "--answer-attempt",
                                          "--reply-size",   "--reply-serial", "--report-address",
                                          "--after-restart"};
    bool valued = false;
    // The name is checked against the known valued options before the next argument is taken. An
    // unknown option is therefore reported as unknown, not as missing its value.
    for (const char* name : kValued) valued = valued || a == name;
    if (!valued) {
      *error = "unknown option " + a;
      return false;
    }
    if (i + 1 >= argc) {
      *error = "missing value after " + a;
      return false;
    }
    // The value is consumed here, so the loop's ++i moves past both the name and its value.
    const char* v = argv[++i];
    bool ok = true;
    // have_address becomes true only when this --address value parses; a bad value makes ok false,
    // so the function returns before have_address matters.
    if (a == "--address")
      ok = have_address = parse_dotted(v, &o->address);
    else if (a == "--http-port")
      ok = parse_int(v, 1, 65535, &o->http_port);
    else if (a == "--log")
      o->log_path = v;
    else if (a == "--product")
      o->product = v;
    else if (a == "--mac")
      ok = parse_mac(v, o->mac);
    else if (a == "--version")
      o->version = v;
    else if (a == "--hardware")
      o->hardware = v;
    else if (a == "--serial")
      o->serial = v;
    else if (a == "--password")
      o->password = v;
    else if (a == "--user")
      o->user = v;
    else if (a == "--realm")
      o->realm = v;
    else if (a == "--nonce") {
      // Only "keep" or "renew" passes, and renew_nonce is true only for "renew".
      ok = std::strcmp(v, "keep") == 0 || std::strcmp(v, "renew") == 0;
      o->renew_nonce = std::strcmp(v, "renew") == 0;
    } else if (a == "--stale-after")
      ok = parse_int(v, 0, 1000000, &o->stale_after);
    else if (a == "--tftp-client") {
      ok = std::strcmp(v, "curl") == 0 || std::strcmp(v, "tftp") == 0;
      o->tftp_client = v;
    } else if (a == "--store")
      o->store_path = v;
    else if (a == "--restart-ms")
      ok = parse_int(v, 0, 3600000, &o->restart_ms);
    else if (a == "--fetch-from")
      ok = parse_dotted(v, &o->fetch_from);
    else if (a == "--answer-attempt")
      ok = parse_int(v, 1, 1000000, &o->answer_attempt);
    else if (a == "--reply-size")
      ok = parse_int(v, 1, 1400, &o->reply_size);
    else if (a == "--reply-serial")
      o->reply_serial = v;
    else if (a == "--report-address")
      ok = o->has_report_address = parse_dotted(v, &o->report_address);
    else if (a == "--after-restart") {
      // The value is stored first and then compared against the four accepted answers.
      o->after_restart = v;
      ok = o->after_restart == "page" || o->after_restart == "404" || o->after_restart == "500" ||
           o->after_restart == "no-version";
    }
    if (!ok) {
      *error = "bad value for " + a + ": " + v;
      return false;
    }
  }
  if (!have_address) {
    *error = "--address is required";
    return false;
  }
  if (o->fetch_from != 0 && o->tftp_client != "curl") {
    *error = "--fetch-from needs --tftp-client curl (tftp-hpa cannot choose its address)";
    return false;
  }
  // The derived defaults are filled in after the loop, so --serial and --reply-serial may come in
  // any order.
  if (o->reply_serial.empty()) o->reply_serial = o->serial;
  if (!o->has_report_address) o->report_address = o->address;
  return true;
}

std::string dotted(std::uint32_t a) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xff, (a >> 8) & 0xff,
                a & 0xff);
  return text;
}

bool parse_dotted(std::string_view text, std::uint32_t* out) {
  std::uint32_t value = 0;
  std::size_t at = 0;
  for (int part = 0; part < 4; ++part) {
    unsigned n = 0;
    int digits = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      n = n * 10 + static_cast<unsigned>(text[at++] - '0');
      // Checked inside the loop, so "1000" stops at its fourth digit and "256" stops once n passes
      // 255.
      if (++digits > 3 || n > 255) return false;
    }
    if (digits == 0) return false;
    value = value << 8 | n;
    if (part < 3) {
      if (at >= text.size() || text[at] != '.') return false;
      ++at;
    }
  }
  if (at != text.size()) return false;
  *out = value;
  return true;
}

// The 13-byte buffer holds 12 hex digits plus the NUL.
std::string mac_text(const std::uint8_t (&mac)[6]) {
  char text[13];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", mac[0], mac[1], mac[2], mac[3],
                mac[4], mac[5]);
  return text;
}

// The file opens in append mode, so earlier runs' lines are kept. If the open fails, perror
// reports it and g_log stays null, so logging goes to stdout.
void log_open(const std::string& path) {
  if (path.empty()) return;
  g_log = std::fopen(path.c_str(), "a");
  if (!g_log) std::perror(path.c_str());
}

// Each event is completed with a newline and flushed at once, so a process reading the log sees
// every line as soon as it happens.
void log_line(const char* format, ...) {
  std::FILE* to = g_log ? g_log : stdout;
  va_list args;
  va_start(args, format);
  std::vfprintf(to, format, args);
  va_end(args);
  std::fputc('\n', to);
  std::fflush(to);
}

// Monotonic time is not moved by wall-clock changes, so it suits measuring intervals such as
// restart_ms. For example, tv_sec 5 with tv_nsec 250000000 gives 5250.
std::int64_t now_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The checks run in a fixed order, and the first one that fails sets reason and returns with ok
// still false. version is filled only when every check passes.
HeaderCheck check_image_header(const std::vector<std::uint8_t>& image) {
  HeaderCheck r;
  if (image.empty()) {
    r.reason = "no bytes";
    return r;
  }
  // Every later index stays below 128, which this length check makes in bounds.
  if (image.size() < 128) {
    r.reason = "shorter than the 128-byte header";
    return r;
  }
  // A product tag of printable characters at offset 0.
  for (int i = 0; i < 6; ++i) {
    // Bytes 0 to 5 must be 0x21 to 0x7e, which is printable ASCII without the space.
    if (image[static_cast<std::size_t>(i)] < 0x21 || image[static_cast<std::size_t>(i)] > 0x7e) {
      r.reason = "no product tag";
      return r;
    }
  }
  // The version text at offset 92 ends with a zero byte inside the header.
  std::size_t end = 92;
  while (end < 128 && image[end] != 0) ++end;
  // Reaching 128 means none of bytes 92 to 127 is zero.
  if (end == 128) {
    r.reason = "version text not ended inside the header";
    return r;
  }
  // A zero byte right at offset 92 means the version text is empty.
  if (end == 92) {
    r.reason = "no version text";
    return r;
  }
  for (std::size_t i = 92; i < end; ++i) {
    // Unlike the product tag, the version text may contain spaces (0x20).
    if (image[i] < 0x20 || image[i] > 0x7e) {
      r.reason = "version text not printable";
      return r;
    }
  }
  r.version.assign(reinterpret_cast<const char*>(image.data()) + 92, end - 92);
  r.ok = true;
  return r;
}

}  // namespace zuvsim
