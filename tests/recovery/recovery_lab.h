// Test fixtures for the recovery link: a "PC" network namespace joined by veth
// pairs to one or more "device" namespaces, and a device-side responder on the
// recovery port. Everything the lab creates is removed by its destructor.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zuv::test {

// Whether the namespace tests can run here (root and the ip tool).
bool can_make_namespaces();

// 10.77.<link>.1 on the PC side, 10.77.<link>.2 on the device side.
inline std::uint32_t pc_address(int link) { return 0x0a4d0001u | (std::uint32_t(link) << 8); }
inline std::uint32_t device_address(int link) { return 0x0a4d0002u | (std::uint32_t(link) << 8); }

class RecoveryLab {
 public:
  // links: number of device namespaces. The multicast route 224.0.0.0/4 of
  // the PC namespace goes over link 0 only (routed_links = 1), or over every
  // link's veth when routed_links is larger.
  explicit RecoveryLab(int links, int routed_links = 1);
  ~RecoveryLab();
  RecoveryLab(const RecoveryLab&) = delete;
  RecoveryLab& operator=(const RecoveryLab&) = delete;

  bool ok() const { return ok_; }
  const std::string& pc_namespace() const { return pc_; }
  const std::string& device_namespace(int link) const { return devices_[link]; }

 private:
  bool ok_ = false;
  std::string pc_;
  std::vector<std::string> devices_;
};

// Moves the calling thread (and the sockets and threads it creates after)
// into the named namespace. Returns the descriptor of the namespace it was
// in, for leave_namespace, or -1.
int enter_namespace(const std::string& name);
void leave_namespace(int previous);

struct ReceivedDatagram {
  std::vector<std::uint8_t> bytes;
  std::uint32_t source_address;
  std::uint16_t source_port;
  std::uint64_t clock_us;  // arrival on the (scaled) system clock
};

// A device in recovery mode: a socket on port 4810 joined to the group on
// the device address of its link, inside that link's namespace. For each
// request (numbered from 1) it asks `answer` what to send back to the sender's
// port 4811: a list of datagrams, possibly empty.
class Responder {
 public:
  using Answer =
      std::function<std::vector<std::vector<std::uint8_t>>(int index,
                                                           const std::vector<std::uint8_t>& req)>;
  Responder(const std::string& device_namespace, std::uint32_t device_address, Answer answer);
  ~Responder();
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  bool ok() const { return fd_ >= 0; }
  std::vector<ReceivedDatagram> received();

 private:
  void loop();
  int fd_ = -1;
  Answer answer_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<ReceivedDatagram> received_;
  std::thread thread_;
};

// A 100-byte reply with the given fields, as a device would send it.
std::vector<std::uint8_t> make_reply(const char* serial, const char* product,
                                     const std::uint8_t (&mac)[6], const char* software,
                                     const char* hardware, std::uint32_t address);

// The serial number field (bytes 8..27) of a request, up to its first NUL.
std::string request_serial(const std::vector<std::uint8_t>& request);

}  // namespace zuv::test
