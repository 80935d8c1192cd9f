/*
 * Serves scripted HTTP replies on port 80 of a per-test loopback address, and plays a
 * Digest-protected device that the client is checked against. start binds and listens, then a
 * background thread accepts one connection at a time: it records the request under the mutex, asks
 * the handler for a reply, and sends it, delays it or holds the connection open. stop ends that
 * thread and closes the socket. DigestDevice builds its replies from http_200 and its own 401
 * challenge. It checks each signed request by recomputing the MD5 response through OpenSSL and
 * reads the directives with auth_directive.
 */
#include "http_test_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <regex>

#include "core/common/dotted_quad.h"

namespace zuv::test {

std::uint32_t address_for_current_test() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "none";
  // A hash of "Suite.Name" ("none" outside a test) is spread over the address. h >> 26 is 0..63,
  // so the second octet is 64..127. The third octet is any byte, and 1 + (low byte % 254) keeps
  // the last octet in 1..254, away from .0 and .255.
  std::uint32_t h = 2166136261u;
  for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  // 127.64.0.1 .. 127.127.255.254
  return 0x7f000000u | (64u + (h >> 26)) << 16 | ((h >> 8) & 0xffu) << 8 |
         (1u + (h & 0xffu) % 254u);
}

std::string dotted(std::uint32_t a) { return dotted_quad(a).text; }

bool is_root() { return ::geteuid() == 0; }

TestServer::~TestServer() { stop(); }

bool TestServer::start(std::uint32_t address, Handler handler) {
  handler_ = std::move(handler);
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) return false;
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(80);
  sa.sin_addr.s_addr = htonl(address);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      ::listen(listen_fd_, 16) != 0) {
    ::close(listen_fd_);
    // Set to -1 so that stop and the destructor do not close the descriptor a second time.
    listen_fd_ = -1;
    return false;
  }
  // The thread starts only after listen succeeded, so a failed start leaves no thread to join.
  thread_ = std::thread([this] { run(); });
  return true;
}

void TestServer::stop() {
  // While idle, run checks stopping_ at least every 20 ms, and every 10 ms while holding a
  // connection. The join comes before the close, so the thread never polls a closed descriptor.
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
  listen_fd_ = -1;
}

std::vector<std::string> TestServer::requests() {
  // Returns a copy taken under the lock, because the server thread appends while tests read.
  std::lock_guard lock(mutex_);
  return requests_;
}

namespace {

// Reads up to the end of the header, for at most two seconds.
std::string read_request(int fd) {
  std::string request;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  char buf[4096];
  while (request.find("\r\n\r\n") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    // Short polls keep the two-second deadline checked. A peer that closes (recv returns 0) or an
    // error ends the read, which returns whatever arrived; a body after the blank line is never
    // awaited.
    if (::poll(&p, 1, 100) <= 0) continue;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    request.append(buf, static_cast<std::size_t>(n));
  }
  return request;
}

}  // namespace

void TestServer::run() {
  // The handler's index: 0 for the first accepted connection, counting every one after it.
  int index = 0;
  // Bounded: the test stops the server; a forgotten one ends after a minute.
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!stopping_ && std::chrono::steady_clock::now() < give_up) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int fd = ::accept4(listen_fd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Overwritten for each connection, so the getters report the last peer.
    peer_port_ = ntohs(peer.sin_port);
    peer_address_ = ntohl(peer.sin_addr.s_addr);
    std::string request = read_request(fd);
    {
      std::lock_guard lock(mutex_);
      // Recorded before the handler runs, so even a connection that is then held open shows up in
      // requests().
      requests_.push_back(request);
    }
    Reply reply = handler_(request, index++);
    if (reply.hold_open) {
      // While a connection is held, no other is accepted, because the loop handles one connection
      // at a time.
      while (!stopping_ && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ::close(fd);
      continue;
    }
    if (reply.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(reply.delay_ms));
    std::size_t sent = 0;
    while (sent < reply.bytes.size()) {
      // MSG_NOSIGNAL stops a client that closed early from raising SIGPIPE in the test process.
      ssize_t n = ::send(fd, reply.bytes.data() + sent, reply.bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;  // the client may close early
      sent += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
  }
}

bool has_authorization(const std::string& request) {
  return request.find("\r\nAuthorization: Digest ") != std::string::npos;
}

std::string auth_directive(const std::string& request, const std::string& name) {
  std::size_t at = request.find("\r\nAuthorization: Digest ");
  if (at == std::string::npos) return "";
  std::size_t end = request.find("\r\n", at + 2);
  // at + 24 skips the CRLF (2 characters) and "Authorization: Digest " (22 characters).
  std::string line = request.substr(at + 24, end - at - 24);
  // The name must open the line or follow a comma directly, so "nonce" does not match inside
  // "cnonce=". Group 2 holds a quoted value, and group 3 holds a bare one up to the next comma.
  std::regex re("(?:^|,)" + name + "=(\"((?:[^\"\\\\]|\\\\.)*)\"|([^,]*))");
  std::smatch m;
  if (!std::regex_search(line, m, re)) return "";
  if (!m[2].matched) return m[3].str();
  std::string value;  // a quoted string, its backslash escapes undone
  std::string quoted = m[2].str();
  for (std::size_t i = 0; i < quoted.size(); ++i)
    value += quoted[i] == '\\' ? quoted[++i] : quoted[i];
  return value;
}

void md5_reference(const void* data, std::size_t length, unsigned char out[16]) {
  unsigned int n = 16;
  EVP_Digest(data, length, out, &n, EVP_md5(), nullptr);
}

std::string md5_hex_reference(const std::string& text) {
  unsigned char d[16];
  md5_reference(text.data(), text.size(), d);
  char hex[33];
  // Each snprintf writes two digits plus a terminator that the next call overwrites. The last call
  // leaves hex[32] as the terminator.
  for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
  return hex;
}

std::string device_page(const std::string& product, const std::string& mac,
                        const std::string& software, const std::string& hardware,
                        const std::string& serial) {
  return "<html><body><table>\n<tr><td>Product Name:</td><td>" + product +
         "</td></tr>\n<tr><td>MAC Address:</td><td>" + mac +
         "</td></tr>\n<tr><td>Software Version:</td><td>" + software +
         "</td></tr>\n<tr><td>Hardware Version:</td><td>" + hardware +
         "</td></tr>\n<tr><td>Serial Number:</td><td><b>" + serial +
         "</b></td></tr>\n</table></body></html>\n";
}

std::string http_200(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

Reply DigestDevice::challenge(bool stale) {
  // The number is raised before the challenge is built, so with the start value of 1 the first
  // renewed challenge carries nonce2.
  if (nonces == Nonces::RenewEveryChallenge) ++nonce_number_;
  std::string body = "<html>401 Unauthorized</html>";
  return {"HTTP/1.1 401 Unauthorized\r\n" + headers_before + "WWW-Authenticate: Digest realm=\"" +
              realm + "\", nonce=\"" + nonce() + "\", algorithm=MD5, qop=\"auth\"" +
              (stale ? ", stale=true" : "") + "\r\n" + headers_after + "Content-Length: " +
              std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body,
          false, 0};
}

Reply DigestDevice::answer(const std::string& request) {
  if (!has_authorization(request)) return challenge(false);
  std::string uri = auth_directive(request, "uri");
  // The expected response combines the device's own realm and password with the client's username,
  // uri, nonce, nc, cnonce and qop. A correct signature is therefore recognised even under an old
  // nonce.
  std::string ha1 =
      md5_hex_reference(auth_directive(request, "username") + ":" + realm + ":" + password);
  std::string ha2 = md5_hex_reference("GET:" + uri);
  std::string expected = md5_hex_reference(
      ha1 + ":" + auth_directive(request, "nonce") + ":" + auth_directive(request, "nc") + ":" +
      auth_directive(request, "cnonce") + ":" + auth_directive(request, "qop") + ":" + ha2);
  bool good =
      auth_directive(request, "username") == user && auth_directive(request, "realm") == realm &&
      auth_directive(request, "response") == expected && auth_directive(request, "qop") == "auth" &&
      (auth_directive(request, "algorithm").empty() ||
       auth_directive(request, "algorithm") == "MD5");
  // The nonce is compared only after good is known, because a right signature under an old nonce
  // earns stale=true instead of a plain 401.
  if (auth_directive(request, "nonce") != nonce()) {
    // Signed under an old nonce: stale when the signature is right.
    return challenge(good);
  }
  if (!good) return challenge(false);
  // The count rises only when stale_after_good > 0. When it reaches that number the nonce moves
  // on, yet this answer still gets the page. With 1, the first good answer is served and the next
  // one under nonce1 is answered as stale.
  if (stale_after_good > 0 && ++good_answers_ == stale_after_good) ++nonce_number_;
  return {http_200(page), false, 0};
}

}  // namespace zuv::test
