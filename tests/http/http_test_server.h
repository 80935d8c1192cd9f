// Test fixtures for the web client: a small HTTP server on port 80 of a
// loopback address that plays devices, and a device that asks for Digest
// authentication and checks the answers with an independent MD5.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zuv::test {

// A loopback address of its own for the running test (127.64.0.0/10), made
// from the test's name, so that tests running side by side do not share
// port 80 or the client's local ports.
std::uint32_t address_for_current_test();
std::string dotted(std::uint32_t address);

// Listening on port 80 needs root.
bool is_root();

struct Reply {
  std::string bytes;       // sent as they are
  bool hold_open = false;  // keep the connection open without answering
  int delay_ms = 0;        // real time before the answer goes out
};

// Answers each connection's request (read up to the blank line) with the
// handler's reply, then closes. Requests are recorded in arrival order.
class TestServer {
 public:
  using Handler = std::function<Reply(const std::string& request, int index)>;
  ~TestServer();
  // false (with errno) when port 80 of the address cannot be had.
  bool start(std::uint32_t address, Handler handler);
  void stop();
  std::vector<std::string> requests();
  std::uint16_t last_peer_port() const { return peer_port_.load(); }
  std::uint32_t last_peer_address() const { return peer_address_.load(); }

 private:
  void run();
  int listen_fd_ = -1;
  Handler handler_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::uint16_t> peer_port_{0};
  std::atomic<std::uint32_t> peer_address_{0};
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

// The value of a directive of the request's Authorization line ("" when the
// line or the directive is missing). Quoted values are returned unquoted,
// their backslash escapes undone.
std::string auth_directive(const std::string& request, const std::string& name);
bool has_authorization(const std::string& request);

// MD5 from OpenSSL, for checking ours.
void md5_reference(const void* data, std::size_t length, unsigned char out[16]);
std::string md5_hex_reference(const std::string& text);

// A device page with the five labels in table cells.
std::string device_page(const std::string& product, const std::string& mac,
                        const std::string& software, const std::string& hardware,
                        const std::string& serial);
std::string http_200(const std::string& body);

// A device that protects its page with Digest (MD5, qop auth). It refuses an
// answer that names another algorithm than MD5.
struct DigestDevice {
  enum class Nonces { Keep, RenewEveryChallenge };
  std::string user = "admin";
  std::string password = "secret";
  std::string realm = "ZUV admin";
  Nonces nonces = Nonces::Keep;
  int stale_after_good = 0;  // > 0: the nonce goes stale after that many good answers
  std::string page = device_page("ZUV-4100", "00:11:22:33:44:55", "4.1.2.7", "2.0", "SN1234");
  // Header lines (each ending in \r\n) around its Digest challenge, as
  // servers that offer other schemes or algorithms send them.
  std::string headers_before;
  std::string headers_after;

  Reply answer(const std::string& request);

 private:
  int nonce_number_ = 1;
  int good_answers_ = 0;
  std::string nonce() const { return "nonce" + std::to_string(nonce_number_) + "abcdef"; }
  Reply challenge(bool stale);
};

}  // namespace zuv::test
