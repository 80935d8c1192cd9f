// Helpers for the TFTP server tests: a UDP peer the test drives by hand,
// TFTP packet builders, and the child-side set-up of a session run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http_test_server.h"
#include "port/net.h"

namespace zuv::tftptest {

using Bytes = std::vector<unsigned char>;

struct Datagram {
  Bytes bytes;
  std::uint32_t address = 0;
  std::uint16_t port = 0;
};

// A plain UDP socket for the test's side of the exchange.
class UdpPeer {
 public:
  explicit UdpPeer(std::uint32_t address, std::uint16_t port = 0);
  ~UdpPeer();
  UdpPeer(const UdpPeer&) = delete;
  UdpPeer& operator=(const UdpPeer&) = delete;
  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  std::uint16_t port() const { return port_; }
  void send(const Bytes& bytes, std::uint32_t address, std::uint16_t port) const;
  // The next datagram within timeout_ms of real time, or nothing.
  std::optional<Datagram> receive(int timeout_ms) const;

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

Bytes ack(std::uint16_t block);
Bytes request(std::uint16_t opcode, const std::string& name, const std::string& mode = "octet",
              const std::vector<std::string>& options = {});
Bytes raw(const std::string& text);  // the characters as bytes (use "\0"s)
std::uint16_t opcode_of(const Bytes& b);
std::uint16_t block_of(const Bytes& b);

// The image bytes the session serves in these tests: a fixed pattern.
const Bytes& pattern_image(std::uint32_t size);

inline constexpr std::uint32_t kEmbeddedImage = 0xffffffffu;

// Child side: a fresh session serving `size` bytes of the pattern (or the
// embedded image when size is kEmbeddedImage), label "10.1.0.13", transfer name
// "/zuv1f.bin", traces written to stderr as "trace MS TEXT" (MS the scaled
// clock), the clock running `scale` times real time until the transfer ends
// and 500 times after it.
void prepare_child(std::uint32_t size, double scale);

// Loopback addresses of the running test's own (127.64.0.0/10, from its
// name): the PC the server runs on, and the client, which is also the device
// whose web page the verification after the upload reads. `variant` gives
// further pairs for tests that run several sessions one after another.
struct Endpoints {
  std::uint32_t pc = 0;
  std::uint32_t client = 0;
};
Endpoints endpoints_for_current_test(int variant = 0);

// The device's web server on port 80 of `address` (needs root): answers
// every request with a device page naming software version `version`, or,
// when version is null, closes each connection without a byte. false when
// port 80 of the address cannot be had.
bool serve_device_page(test::TestServer& server, std::uint32_t address, const char* version);

// Trace lines of a run's stderr, text only ("ReSend option ack", ...), and
// their clock times.
struct TraceLine {
  std::uint32_t ms;
  std::string text;
};
std::vector<TraceLine> traces(const std::string& stderr_text);
int count_traces(const std::string& stderr_text, const std::string& prefix);

// Whether the process runs as root (namespaces, ports below 1024).
bool is_root();

}  // namespace zuv::tftptest
