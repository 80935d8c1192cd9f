#include "core/http/http_exchange.h"

#include <cstring>

#include "core/common/text.h"
#include "core/http/digest.h"
#include "core/session/session.h"
#include "core/ui/failure.h"
#include "core/ui/trace.h"

namespace zuv {

namespace {

// Whether a Digest challenge's directives name an algorithm this client can
// answer: MD5, MD5-sess, or none at all (MD5 then applies).
bool is_md5_challenge(std::string_view directives) {
  std::string_view algorithm;
  if (!digest_challenge_algorithm(directives, &algorithm)) return true;
  return equals_ignoring_case(algorithm, "MD5") || equals_ignoring_case(algorithm, "MD5-sess");
}

// The challenge to answer: only headers of the Digest scheme are candidates.
// A server that offers several algorithms sends one header per algorithm,
// strongest first; this client can only compute MD5, so the first header it
// can answer is taken, else the first Digest header.
std::size_t find_challenge(std::string_view page, std::size_t from) {
  std::size_t first = std::string_view::npos;
  for (std::size_t at = page.find(kAuthenticateHeader, from); at != std::string_view::npos;
       at = page.find(kAuthenticateHeader, at + kAuthenticateHeader.size())) {
    std::string_view directives;
    if (!digest_challenge_directives(page.substr(at), &directives)) continue;
    if (is_md5_challenge(directives)) return at;
    if (first == std::string_view::npos) first = at;
  }
  return first;
}

// Where the status code of an answer that begins with version starts: after
// the version, the one character after it, and any blanks and tabs. npos when
// the answer has another version or ends before a status code.
std::size_t status_code_at(std::string_view page, std::string_view version) {
  if (page.substr(0, version.size()) != version) return std::string_view::npos;
  std::size_t at = version.size() + 1;
  while (at < page.size() && (page[at] == ' ' || page[at] == '\t')) ++at;
  return at < page.size() ? at : std::string_view::npos;
}

void trace_text(std::string_view text) {
  // The trace hook formats into a bounded line; long texts go in pieces.
  while (!text.empty()) {
    std::size_t n = text.size() < 1000 ? text.size() : 1000;
    trace("%.*s", static_cast<int>(n), text.data());
    text.remove_prefix(n);
  }
}

}  // namespace

NetSocket http_connect(std::uint32_t local_address, std::uint16_t base_local_port,
                       std::uint32_t device_address, std::uint16_t device_port) {
  NetSocket s = net_open_tcp();
  if (s == kNoSocket) fail_and_exit("Upgrade Failed: Can't open HTTP socket");
  // No address reuse: a port still held by an earlier connection is skipped.
  bool bound = false;
  for (int i = 0; i < kHttpBindTries && !bound; ++i)
    bound = net_bind(s, local_address, static_cast<std::uint16_t>(base_local_port + i)) == 0;
  if (!bound) fail_and_exit("Upgrade Failed: Can't bind HTTP socket");
  if (net_connect(s, device_address, device_port) != 0)
    fail_and_exit("Upgrade Failed: Can't connect to ZUV");
  return s;
}

int http_get_device_page(std::uint32_t local_address, std::uint16_t base_local_port,
                         std::uint32_t device_address, std::uint16_t device_port, const char* path,
                         char* page_buffer, int receive_limit) {
  if (receive_limit < 0) receive_limit = 0;
  NetSocket s = http_connect(local_address, base_local_port, device_address, device_port);

  const std::size_t cap = static_cast<std::size_t>(receive_limit) + 1;
  DigestState& digest = g_session.digest;
  std::size_t n =
      format_text(page_buffer, cap, "GET %s HTTP/1.1\r\nHost: %s\r\n", path, kHttpHostAddress);
  if (digest.password[0] != '\0') {
    ++digest.nonce_count;
    n += digest_authorization_line(&digest, path, page_buffer + n, cap - n);
  }
  n += format_text(page_buffer + n, cap - n, "\r\n");
  trace_text(std::string_view(page_buffer, n));
  net_send(s, page_buffer, static_cast<int>(n));  // a failed send shows as no answer

  int received = 0;
  page_buffer[0] = '\0';
  while (received < receive_limit) {
    int got = net_recv(s, page_buffer + received, receive_limit - received);
    if (got <= 0) break;
    received += got;
    page_buffer[received] = '\0';
  }
  std::string_view page = bounded_text(page_buffer, static_cast<std::size_t>(received));
  trace("recv done\n");
  trace_text(page);
  trace("\n");

  if (http_classify_response(page, &digest) == 1) {
    net_close(s);
    return -1;
  }
  if (received > 0) {
    DeviceInfo& info = g_session.device_info;
    scrape_field(page, kProductNameLabel, info.product_name, sizeof info.product_name - 1);
    scrape_field(page, kMacAddressLabel, info.mac_address, sizeof info.mac_address - 1);
    scrape_field(page, kSoftwareVersionLabel, info.software_version,
                 sizeof info.software_version - 1);
    scrape_field(page, kHardwareVersionLabel, info.hardware_version,
                 sizeof info.hardware_version - 1);
    scrape_field(page, kSerialNumberLabel, info.serial_number, sizeof info.serial_number - 1);
  }
  net_close(s);
  return received;
}

int http_classify_response(std::string_view page, DigestState* state) {
  constexpr std::string_view kVersion = "HTTP/1.1";
  if (page.substr(0, kVersion.size()) != kVersion) return -1;
  // An answer that ends right after the version has no status at all.
  std::size_t at = status_code_at(page, kVersion);
  if (at == std::string_view::npos) return -2;
  std::string_view status = page.substr(at, 3);
  if (status == "200") return 0;
  if (status != "401") return 2;
  std::size_t header = find_challenge(page, at);
  if (header == std::string_view::npos) return 2;
  return digest_parse_challenge(page.substr(header), state) == 0 ? 1 : 2;
}

bool http_answer_is_page(std::string_view answer) {
  for (std::string_view version : {"HTTP/1.1", "HTTP/1.0"}) {
    std::size_t at = status_code_at(answer, version);
    if (at != std::string_view::npos) return answer.substr(at, 3) == "200";
  }
  return false;
}

char* scrape_field(std::string_view page, const char* label, char* destination,
                   std::size_t max_chars) {
  std::size_t at = page.find(label);
  if (at == std::string_view::npos) return nullptr;
  std::size_t close = page.find('>', at);
  if (close == std::string_view::npos) return nullptr;
  at = close + 1;
  while (at < page.size() && page[at] == '<') {
    close = page.find('>', at);
    if (close == std::string_view::npos) return nullptr;
    at = close + 1;
  }
  std::size_t n = 0;
  while (at + n < page.size() && page[at + n] != '<' && n < max_chars) ++n;
  std::memcpy(destination, page.data() + at, n);
  destination[n] = '\0';
  return destination;
}

}  // namespace zuv
