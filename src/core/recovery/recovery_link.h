// The recovery link: the multicast datagram exchange with a device in
// recovery mode over the one recovery socket.
#pragma once

#include <cstdint>

#include "core/session/recovery_types.h"

namespace zuv {

inline constexpr std::uint32_t kRecoveryGroup = 0xea04080a;  // 234.4.8.10
inline constexpr std::uint16_t kRecoveryDevicePort = 4810;
inline constexpr std::uint16_t kRecoveryLocalPort = 4811;

// Sends the packet (with "RECM" written into the copy on the wire) to the
// destination (0: the recovery group) up to five times and waits for a
// 100-byte reply. 1 when a reply was received into *reply, else 0. The first
// call sets up the one recovery socket on local_address.
int recovery_exchange(std::uint32_t destination, const RecoveryPacket* packet, RecoveryReply* reply,
                      std::uint32_t local_address);

// Shuts down and closes the recovery socket; nothing when none was set up.
void recovery_close();

}  // namespace zuv
