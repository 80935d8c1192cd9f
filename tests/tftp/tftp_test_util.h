// Helpers for the TFTP server tests: a UDP peer the test drives by hand,
// TFTP packet builders, and the child-side set-up of a session run.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "http_test_server.h"
#include "port/net.h"
#include "support/scenario.h"
#include "udp_relay.h"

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

// A pipe made before the scenario child forks, through which the child tells
// the test the port that start_tftp_listener returned.
class PortPipe {
 public:
  PortPipe();
  ~PortPipe();
  PortPipe(const PortPipe&) = delete;
  PortPipe& operator=(const PortPipe&) = delete;
  void report(std::uint16_t port) const;  // child side
  // Parent side: the reported port, or nothing within timeout_ms or once
  // close_writer was called (the child ended before it reported).
  std::optional<std::uint16_t> wait(int timeout_ms) const;
  // Parent side, after the child has ended: no report can come any more.
  void close_writer();

 private:
  int fds_[2] = {-1, -1};
};

// The scenario child of a listener run: a session for `size` bytes of the
// pattern (prepare_child), start_tftp_listener on `pc` (joined to `group`
// when not null), the returned port reported through `pipe`, and then the
// main thread sleeps as the program's does once the listener owns the run.
std::function<int()> listener_body(std::uint32_t pc, const char* group, std::uint32_t size,
                                   double scale, const PortPipe& pipe);

// Real TFTP clients, run as programs.
enum class ClientKind { Curl, TftpHpa, Atftp };
const char* client_name(ClientKind kind);
bool client_installed(ClientKind kind);
// The command that fetches `name` from host:port into out.
std::vector<std::string> client_command(ClientKind kind, std::uint32_t host, std::uint16_t port,
                                        const std::string& name, const std::string& out);

// A program the test starts and ends by its PID, with stdout and stderr in
// a file of the test's own.
class Program {
 public:
  Program(const std::vector<std::string>& argv, const std::string& output_path);
  ~Program();  // ends it (SIGKILL) if it still runs
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  bool started() const { return pid_ > 0; }
  // Waits at most timeout_ms of real time. The exit status, or -1 when it
  // was still running and has been killed, or ended by a signal.
  int finish(int timeout_ms);
  std::string output() const;

 private:
  int pid_ = -1;
  int status_ = -2;
  std::string output_path_;
};

// A temporary folder of the test's own, removed with its files at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The whole content of a file (empty when it cannot be read).
Bytes read_file(const std::string& path);

// One whole fetch by a real client: the listener on ep.pc in a scenario child
// (the script answers the success dialog), the device's page on ep.client, and
// the client talking to the seeded relay, whose server side sends from
// ep.client, so that the session sees ep.client as its client and verifies
// the device there. Needs root (ports 69 and 80).
struct FetchSetup {
  ClientKind client = ClientKind::Curl;
  std::uint32_t size = 2048;
  double scale = 1;  // of the session's clock until the transfer ends
  relay::Faults to_server;
  relay::Faults to_client;
  long silent_after = -1;
  std::uint32_t seed = 1;
  int capture = 0;
};

struct FetchResult {
  test::ScenarioResult run;
  std::optional<std::uint16_t> port;  // the listener's
  Bytes fetched;                      // what the client wrote
  int client_status = -1;             // its exit status; -1: killed
  std::string client_output;
  relay::Stats stats;
  std::vector<relay::Captured> captured;
  std::vector<std::string> device_requests;
  std::uint32_t device_peer_address = 0;
  std::uint16_t device_peer_port = 0;
  // The run's ending: the success dialog, or the incomplete upload's message.
  bool succeeded() const;
  bool reported_incomplete() const;
};

FetchResult fetch_through_relay(const Endpoints& ep, const FetchSetup& setup);

// What a client sent and was sent, first datagrams of each direction, as text.
std::string describe_exchange(const std::vector<relay::Captured>& captured);

}  // namespace zuv::tftptest
