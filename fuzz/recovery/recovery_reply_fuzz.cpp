// Fuzzes the reading of datagrams that arrive at the recovery port, of every
// length: the datagram is taken as the socket would deliver it into the
// 100-byte reply buffer, and a reply is turned into the device fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/recovery/recovery_packets.h"
#include "core/session/session.h"

using namespace zuv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The receive buffer holds 100 bytes; a longer datagram is cut there.
  auto buffer = std::make_unique<std::uint8_t[]>(kRecoveryReplySize);
  std::size_t stored = size < kRecoveryReplySize ? size : kRecoveryReplySize;
  if (stored > 0) std::memcpy(buffer.get(), data, stored);
  auto reply = std::make_unique<RecoveryReply>();
  std::memset(reply->bytes, 0xcc, sizeof reply->bytes);
  int length = size > 100000 ? 100000 : static_cast<int>(size);
  int accepted =
      accept_recovery_datagram(buffer.get(), static_cast<int>(stored), length, reply.get());
  if (accepted != (size == kRecoveryReplySize ? 1 : 0)) std::abort();
  if (!accepted) {
    for (std::uint8_t b : reply->bytes)
      if (b != 0xcc) std::abort();  // a non-reply leaves the reply alone
    return 0;
  }
  auto info = std::make_unique<DeviceInfo>();
  std::uint32_t address = 0;
  read_recovery_reply(*reply, info.get(), &address);
  const char* texts[] = {info->product_name, info->software_version, info->hardware_version,
                         info->serial_number};
  for (const char* t : texts)
    if (std::strlen(t) > 92) std::abort();
  if (std::strlen(info->mac_address) != 12) std::abort();
  for (std::size_t offset = 0; offset <= kRecoveryReplySize; ++offset) {
    char out[128];
    read_reply_text(*reply, offset, out, sizeof out);
    if (std::strlen(out) > kRecoveryReplySize - (offset < 100 ? offset : 100)) std::abort();
  }
  return 0;
}
