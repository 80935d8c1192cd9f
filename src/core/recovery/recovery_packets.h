// Building the datagrams of the recovery link and reading the device's reply.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/session/recovery_types.h"

namespace zuv {

struct DeviceInfo;

inline constexpr std::uint8_t kRecoveryDiscoveryCode = 0;
inline constexpr std::uint8_t kRecoveryUpgradeCode = 2;

// Offsets of the fields in a RecoveryPacket.
inline constexpr std::size_t kPacketMagicOffset = 4;
inline constexpr std::size_t kPacketSerialOffset = 8;
inline constexpr std::size_t kPacketSerialSize = 20;
inline constexpr std::size_t kPacketPortOffset = 16;
inline constexpr std::size_t kPacketFileOffset = 32;
inline constexpr std::size_t kPacketFileSize = 128;

// Offsets of the fields in a RecoveryReply.
inline constexpr std::size_t kReplySerialOffset = 8;
inline constexpr std::size_t kReplyProductOffset = 28;
inline constexpr std::size_t kReplyMacOffset = 48;
inline constexpr std::size_t kReplyMacSize = 6;
inline constexpr std::size_t kReplySoftwareOffset = 54;
inline constexpr std::size_t kReplyHardwareOffset = 74;
inline constexpr std::size_t kReplyAddressOffset = 94;

// A discovery request for the serial number: all zero but the serial number
// field, which holds at most 19 characters and NULs after them. The magic is
// left to recovery_exchange.
void build_discovery_request(const char* serial, RecoveryPacket* packet);

// An upgrade command: code 2, the serial number (as above), then the port
// big-endian over bytes 16..17, and the file name (at most 127 characters)
// NUL-filled in bytes 32..159.
void build_upgrade_command(const char* serial, std::uint16_t port, const char* file_name,
                           RecoveryPacket* packet);

// 2 * count uppercase hexadecimal digits and a NUL into out (at least
// 2 * count + 1 bytes).
void bytes_to_hex_upper(const std::uint8_t* bytes, std::size_t count, char* out);

// The text that starts at offset of the reply, up to its NUL or to the end of
// the reply (byte 99), whichever comes first, copied into out (cut at cap).
void read_reply_text(const RecoveryReply& reply, std::size_t offset, char* out, std::size_t cap);

// Decides whether a datagram taken from the recovery socket is the reply:
// `stored` bytes of it were received into `received`, and its real length
// was datagram_length. Only a datagram of exactly 100 bytes is; it is then
// copied into *reply and 1 is returned. Anything else leaves *reply alone.
int accept_recovery_datagram(const std::uint8_t* received, int stored, int datagram_length,
                             RecoveryReply* reply);

// The device fields of the reply into info, and its IPv4 address (host order)
// into *address.
void read_recovery_reply(const RecoveryReply& reply, DeviceInfo* info, std::uint32_t* address);

}  // namespace zuv
