// The device query: one query reads a page from the device under the
// connecting dialog, each attempt's exchange on a worker thread, answering a
// Digest challenge with an immediate retry or the password dialog.
#pragma once

#include <cstdint>

#include "port/windowing.h"

namespace zuv {

inline constexpr std::uint16_t kHttpBaseLocalPort = 23456;
inline constexpr std::uint16_t kDevicePort = 80;

// Runs HTTP GET attempts for path until the device gives an answer that is
// not a Digest challenge. Returns the number of bytes of the answer (0 when
// nothing came back). Does not return when the user cancels a dialog or the
// connection cannot be made (the process ends with status 0).
int query_device(ProgramInstance instance, std::uint32_t local_address,
                 std::uint16_t base_local_port, std::uint32_t device_address,
                 std::uint16_t device_port, const char* path, char* page_buffer, int receive_limit);

// What one attempt's worker thread is given; filled before it starts and
// read by it alone while it runs.
struct DeviceQueryRequest {
  std::uint32_t local_address;
  std::uint16_t base_local_port;
  std::uint32_t device_address;
  std::uint16_t device_port;
  const char* path;
  char* page_buffer;
  int receive_limit;
};

// Thread body: one exchange for the DeviceQueryRequest at request; its
// result is the thread's result.
int device_query_worker(void* request);

// The password dialog 104: "admin" preset, empty password, focus on the
// password field. OK stores both (at most 126 characters each) in the
// session's DigestState and ends with 1; Cancel ends with 0.
ProcResult password_dialog_proc(DialogHandle dialog, const DialogEvent& event);

}  // namespace zuv
