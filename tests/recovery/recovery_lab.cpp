/*
 * Runs a fake recovery-mode device for tests and builds and parses its datagrams. The Responder
 * constructor opens a multicast UDP socket inside the device namespace, then starts a thread
 * running loop(). loop() records each request under the mutex and sends whatever the Answer
 * callback returns. received() gives a copy of the log, and the destructor stops and joins the
 * thread before closing the socket.
 */
#include "recovery_lab.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "port/system.h"

namespace zuv::test {

Responder::Responder(const std::string& device_namespace, std::uint32_t device_address,
                     Answer answer)
    : answer_(std::move(answer)) {
  // Entering the namespace first makes the socket belong to the device's network, and the previous
  // namespace is restored before either return below.
  int previous = enter_namespace(device_namespace);
  if (previous < 0) return;
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(4810);
  sa.sin_addr.s_addr = htonl(INADDR_ANY);
  ip_mreq mreq{};
  mreq.imr_multiaddr.s_addr = htonl(0xea04080a);
  mreq.imr_interface.s_addr = htonl(device_address);
  // Short-circuiting means bind and join run only on a valid socket. On any failure fd_ stays -1,
  // so ok() is false and no thread starts.
  bool good = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
              ::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof mreq) == 0;
  leave_namespace(previous);
  if (!good) {
    if (fd >= 0) ::close(fd);
    return;
  }
  fd_ = fd;
  thread_ = std::thread([this] { loop(); });
}

Responder::~Responder() {
  // The thread is joined before fd_ is closed, so loop() never polls a closed descriptor. The 1 ms
  // poll lets it see stop_ quickly.
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) ::close(fd_);
}

std::vector<ReceivedDatagram> Responder::received() {
  std::lock_guard lock(mutex_);
  return received_;
}

void Responder::loop() {
  // Bounded: stops when asked, or after 10 minutes of real time at the most.
  for (int round = 0; round < 600000 && !stop_.load(); ++round) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 1) <= 0) continue;
    std::uint8_t buf[2048];
    sockaddr_in from{};
    socklen_t from_len = sizeof from;
    ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &from_len);
    if (n < 0) continue;
    ReceivedDatagram d{std::vector<std::uint8_t>(buf, buf + n), ntohl(from.sin_addr.s_addr),
                       ntohs(from.sin_port), sys_clock_us()};
    int index;
    {
      std::lock_guard lock(mutex_);
      received_.push_back(d);
      // The count after the push numbers the requests from 1. The lock is released before answer_
      // runs, so received() never waits on a callback.
      index = static_cast<int>(received_.size());
    }
    for (const auto& out : answer_(index, d.bytes)) {
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(4811);
      to.sin_addr = from.sin_addr;
      ::sendto(fd_, out.data(), out.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
  }
}

std::vector<std::uint8_t> make_reply(const char* serial, const char* product,
                                     const std::uint8_t (&mac)[6], const char* software,
                                     const char* hardware, std::uint32_t address) {
  std::vector<std::uint8_t> r(100, 0);
  std::memcpy(r.data(), "REPLY\x01\x02\x03", 8);
  auto put = [&r](std::size_t offset, const char* text) {
    // At most 20 bytes are copied with no NUL added. The zero-filled buffer ends shorter texts,
    // but a 20-character text has no terminator.
    std::memcpy(r.data() + offset, text, std::strlen(text) < 20 ? std::strlen(text) : 20);
  };
  put(8, serial);
  put(28, product);
  std::memcpy(r.data() + 48, mac, 6);
  put(54, software);
  put(74, hardware);
  // The address is stored big-endian, so 0x0a4d0002 becomes 0a 4d 00 02 at bytes 94..97.
  r[94] = static_cast<std::uint8_t>(address >> 24);
  r[95] = static_cast<std::uint8_t>(address >> 16);
  r[96] = static_cast<std::uint8_t>(address >> 8);
  r[97] = static_cast<std::uint8_t>(address);
  r[98] = 0x5a;
  r[99] = 0xa5;
  return r;
}

std::string request_serial(const std::vector<std::uint8_t>& request) {
  // A request shorter than 28 bytes yields an empty serial, and 20 non-NUL bytes yield all 20.
  if (request.size() < 28) return {};
  std::string s;
  for (std::size_t i = 8; i < 28 && request[i] != 0; ++i) s += static_cast<char>(request[i]);
  return s;
}

}  // namespace zuv::test
