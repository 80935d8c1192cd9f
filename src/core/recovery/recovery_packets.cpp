#include "core/recovery/recovery_packets.h"

#include <cstring>
#include <span>

#include "core/common/text.h"
#include "core/session/session.h"

namespace zuv {

namespace {

// Copies at most field_size - 1 characters of text into the field (which is
// zero already), so the field always keeps a NUL after them.
void put_text(std::uint8_t* field, std::size_t field_size, const char* text) {
  std::string_view s = bounded_text(text, field_size - 1);
  if (!s.empty()) std::memcpy(field, s.data(), s.size());
}

}  // namespace

void build_discovery_request(const char* serial, RecoveryPacket* packet) {
  std::memset(packet->bytes, 0, sizeof packet->bytes);
  packet->bytes[0] = kRecoveryDiscoveryCode;
  put_text(packet->bytes + kPacketSerialOffset, kPacketSerialSize, serial);
}

void build_upgrade_command(const char* serial, std::uint16_t port, const char* file_name,
                           RecoveryPacket* packet) {
  std::memset(packet->bytes, 0, sizeof packet->bytes);
  packet->bytes[0] = kRecoveryUpgradeCode;
  put_text(packet->bytes + kPacketSerialOffset, kPacketSerialSize, serial);
  // Written after the serial number: it replaces its 9th and 10th characters.
  packet->bytes[kPacketPortOffset] = static_cast<std::uint8_t>(port >> 8);
  packet->bytes[kPacketPortOffset + 1] = static_cast<std::uint8_t>(port & 0xff);
  put_text(packet->bytes + kPacketFileOffset, kPacketFileSize, file_name);
}

void bytes_to_hex_upper(const std::uint8_t* bytes, std::size_t count, char* out) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < count; ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 0x0f];
  }
  out[2 * count] = '\0';
}

void read_reply_text(const RecoveryReply& reply, std::size_t offset, char* out, std::size_t cap) {
  if (offset >= sizeof reply.bytes) {
    copy_text(out, cap, "");
    return;
  }
  // A text that fills its field without a NUL runs on into the next fields,
  // but never past the last byte of the reply.
  std::span<const unsigned char> rest(reply.bytes + offset, sizeof reply.bytes - offset);
  copy_text(out, cap, bounded_text(rest));
}

int accept_recovery_datagram(const std::uint8_t* received, int stored, int datagram_length,
                             RecoveryReply* reply) {
  // A longer datagram was cut to the buffer's size: only its real length
  // tells it from a reply.
  if (datagram_length != static_cast<int>(kRecoveryReplySize) ||
      stored != static_cast<int>(kRecoveryReplySize))
    return 0;
  std::memcpy(reply->bytes, received, sizeof reply->bytes);
  return 1;
}

void read_recovery_reply(const RecoveryReply& reply, DeviceInfo* info, std::uint32_t* address) {
  read_reply_text(reply, kReplyProductOffset, info->product_name, sizeof info->product_name);
  bytes_to_hex_upper(reply.bytes + kReplyMacOffset, kReplyMacSize, info->mac_address);
  read_reply_text(reply, kReplySoftwareOffset, info->software_version,
                  sizeof info->software_version);
  read_reply_text(reply, kReplyHardwareOffset, info->hardware_version,
                  sizeof info->hardware_version);
  read_reply_text(reply, kReplySerialOffset, info->serial_number, sizeof info->serial_number);
  const std::uint8_t* a = reply.bytes + kReplyAddressOffset;
  *address = static_cast<std::uint32_t>(a[0]) << 24 | static_cast<std::uint32_t>(a[1]) << 16 |
             static_cast<std::uint32_t>(a[2]) << 8 | a[3];
}

}  // namespace zuv
