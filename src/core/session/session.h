// The one process-wide state record of a run, the plain records it holds, and
// the run's one random generator. Every part of the program reaches g_session
// directly; threads hand its fields over by sequence, without locks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/session/digest_state.h"
#include "core/session/recovery_types.h"
#include "port/net.h"
#include "port/windowing.h"

namespace zuv {

inline constexpr int kModeRecovery = 0;
inline constexpr int kModeUpgrade = 1;
inline constexpr int kMaxLocalAddresses = 8;
inline constexpr std::size_t kPageBufferSize = 131072;
inline constexpr int kPageReceiveLimit = 131071;
inline constexpr std::size_t kImageHeaderSize = 128;

struct DeviceInfo {
  char product_name[128];
  char mac_address[128];
  char software_version[128];
  char hardware_version[128];
  char serial_number[128];
};

// The firmware image embedded in the executable (core/image fills it).
struct FirmwareImage {
  const std::uint8_t* bytes;  // the whole image, in place, never copied
  std::uint32_t size;
  std::uint8_t header[kImageHeaderSize];  // copy of the first 128 bytes
};

struct UpgradeSession {
  ProgramInstance program_instance;
  int mode;  // kModeUpgrade or kModeRecovery
  char host_name[128];
  std::uint32_t local_addresses[kMaxLocalAddresses];  // 0 ends the list early
  std::uint32_t chosen_local_address;
  std::uint32_t device_address;  // 0: no device
  char device_label[32];
  char typed_serial[20];
  DeviceInfo device_info;
  // The software version the confirm dialog showed, kept for the check after
  // the upload (which rewrites device_info).
  char version_before_upload[128];
  char product_display_name[32];
  int phone_family;
  FirmwareImage image;
  char transfer_file_name[128];
  DigestState digest;
  char page_buffer[kPageBufferSize];
  DialogHandle upload_dialog;
  DialogHandle waiting_dialog;
  RecoverySocket recovery_socket;
  RecoveryReply recovery_reply;
  int discovery_progress;  // 0..100
};

extern UpgradeSession g_session;

// Resets the record to its load-time state. For tests that run the start-up
// more than once in one process.
void reset_session_for_test();

// The one random generator: seeded once, each draw 0..32767.
void random_seed(std::uint32_t seed);
int random_draw();

}  // namespace zuv
