// Datagram records of the recovery link.
#pragma once

#include <cstddef>
#include <cstdint>

#include "port/net.h"

namespace zuv {

inline constexpr std::size_t kRecoveryPacketSize = 160;
inline constexpr std::size_t kRecoveryReplySize = 100;

// Sent from the PC to the device: a discovery request or an upgrade command.
struct RecoveryPacket {
  std::uint8_t bytes[kRecoveryPacketSize];
};

// Sent by the device to the PC's port 4811.
struct RecoveryReply {
  std::uint8_t bytes[kRecoveryReplySize];
};

// The one recovery socket of the run, with its destination and the sender of
// the last datagram taken.
// All zero at start: no socket.
struct RecoverySocket {
  int open;  // 1 once set up, until closed
  NetSocket socket;
  std::uint32_t destination_address;
  std::uint16_t destination_port;
  std::uint32_t sender_address;
  std::uint16_t sender_port;
};

}  // namespace zuv
