// A user-space UDP relay between one client and one server, for fault tests:
// it drops, duplicates, reorders and delays datagrams by a seeded random
// choice, so every run with the same seed makes the same choices for the
// same sequence of datagrams.
//
// The client talks to the relay's own port as if it were the server. Every
// datagram from the client goes to the server, at first to the configured
// server port and afterwards to the port the server last answered from (TFTP
// servers that answer from a new port work too). Every datagram from the
// server goes back to the client's last address and port, always from the
// relay's own port.
//
// Loopback and test-owned namespace addresses only; the relay never picks
// an address by itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zuv::relay {

struct Faults {
  double drop = 0;             // probability a datagram is not forwarded
  double duplicate = 0;        // probability it is forwarded twice
  double reorder = 0;          // probability it is held back and sent after the next
                               // datagram of its direction (or after 20 ms)
  std::uint32_t delay_ms = 0;  // added to every forwarded datagram
};

struct Config {
  std::uint32_t listen_address = 0x7f000001;  // host order
  std::uint16_t listen_port = 0;              // 0: any free port
  std::uint32_t server_address = 0x7f000001;
  std::uint16_t server_port = 0;
  Faults to_server;
  Faults to_client;
  std::uint32_t seed = 1;
  // After this many datagrams in total the relay forwards nothing more (the
  // client vanishes); negative: never.
  long silent_after = -1;
  // How many datagrams of each direction to keep a copy of (first ones).
  int capture = 0;
};

struct Stats {
  long from_client = 0, from_server = 0;
  long dropped = 0, duplicated = 0, reordered = 0, silenced = 0;
};

struct Captured {
  bool to_server;  // direction
  std::uint16_t source_port;
  std::vector<unsigned char> bytes;
};

class UdpRelay {
 public:
  UdpRelay() = default;
  UdpRelay(const UdpRelay&) = delete;
  UdpRelay& operator=(const UdpRelay&) = delete;
  ~UdpRelay();

  // Binds and starts the relay thread. false (with error()) on failure.
  bool start(const Config& config);
  // The relay's own port, which the client must be pointed at.
  std::uint16_t port() const { return port_; }
  // Stops the thread and closes the sockets. Safe to call twice.
  void stop();

  Stats stats() const;
  std::vector<Captured> captured() const;
  const std::string& error() const { return error_; }

  struct Impl;

 private:
  Impl* impl_ = nullptr;
  std::uint16_t port_ = 0;
  std::string error_;
};

// Parses "A.B.C.D" into a host-order address. false when it is not one.
bool parse_address(const std::string& text, std::uint32_t* out);

// A short human-readable form of a TFTP datagram: opcode name and fields.
std::string describe_tftp(const std::vector<unsigned char>& bytes);

}  // namespace zuv::relay
