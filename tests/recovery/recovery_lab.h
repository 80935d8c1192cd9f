// Test fixtures for the recovery link: a device-side responder on the
// recovery port inside a device namespace of a NetLab.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/netns_lab.h"

namespace zuv::test {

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
  using Answer = std::function<std::vector<std::vector<std::uint8_t>>(
      int index, const std::vector<std::uint8_t>& req)>;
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
