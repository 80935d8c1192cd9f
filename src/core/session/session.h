// The one process-wide state record of a run, and the start-up that prepares
// it. Every part of the program reaches g_session directly; threads hand its
// fields over by sequence, without locks.
#pragma once

#include <cstdint>

#include "core/http/digest_state.h"
#include "core/image/firmware_image.h"
#include "core/recovery/recovery_types.h"
#include "port/net.h"
#include "port/windowing.h"

namespace zuv {

inline constexpr int kModeRecovery = 0;
inline constexpr int kModeUpgrade = 1;
inline constexpr int kMaxLocalAddresses = 8;
inline constexpr std::size_t kPageBufferSize = 131072;
inline constexpr int kPageReceiveLimit = 131071;

struct DeviceInfo {
  char product_name[128];
  char mac_address[128];
  char software_version[128];
  char hardware_version[128];
  char serial_number[128];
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

// Where init_session learns about the PC. Defaults to the net port; tests
// replace it to play PCs with many, no or only loopback addresses, or a socket
// layer that does not start.
struct StartupSource {
  int (*startup)();                                   // 0 or an error code
  int (*host_name)(char* out, int cap);               // 0 or -1
  int (*lookup)(const char* name, std::uint32_t* out, int max);  // count or -1
  int (*interfaces)(std::uint32_t* out, int max);     // count or -1
};
extern const StartupSource kNetStartupSource;
void set_startup_source(const StartupSource* source);  // nullptr: the net port

// Prepares the session (socket layer, host name, local addresses, cleared
// digest, random seed, control classes, image). Ends the process with
// "Upgrade Failed: Winsock init error" when the socket layer does not start.
void init_session();

// Resets the record to its load-time state. For tests that run the start-up
// more than once in one process.
void reset_session_for_test();

// The one random generator: seeded once, each draw 0..32767.
void random_seed(std::uint32_t seed);
int random_draw();

}  // namespace zuv
