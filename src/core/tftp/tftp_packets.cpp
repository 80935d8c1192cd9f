// The TFTP packets as bytes: encoders of OACK and DATA, and the judgement of
// received datagrams.
#include "core/tftp/tftp_packets.h"

#include <cstdio>
#include <cstring>

namespace zuv {

void write_be16(unsigned char* bytes, std::uint32_t value) {
  bytes[0] = static_cast<unsigned char>((value >> 8) & 0xffu);
  bytes[1] = static_cast<unsigned char>(value & 0xffu);
}

std::uint16_t read_be16(const unsigned char* bytes) {
  return static_cast<std::uint16_t>((static_cast<unsigned>(bytes[0]) << 8) | bytes[1]);
}

int encode_oack(TftpPacket packet, std::uint32_t image_size) {
  unsigned char* at = packet.data();
  write_be16(at, kTftpOpOack);
  at += 2;
  std::memcpy(at, "tsize", 6);
  at += 6;
  char digits[16];
  int n = std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(image_size));
  std::memcpy(at, digits, static_cast<std::size_t>(n) + 1);
  at += n + 1;
  std::memcpy(at, "timeout", 8);
  at += 8;
  *at++ = '5';
  *at++ = 0;
  return static_cast<int>(at - packet.data());
}

int encode_data(TftpPacket packet, const unsigned char* data, std::uint32_t length,
                std::uint32_t block) {
  if (length > kTftpBlockSize) length = kTftpBlockSize;
  write_be16(packet.data(), kTftpOpData);
  write_be16(packet.data() + 2, block);
  if (length > 0) std::memcpy(packet.data() + 4, data, length);
  return static_cast<int>(length) + 4;
}

namespace {

// An acknowledgement needs an opcode of 4 and a block number: 4 bytes. Only
// the bytes of this datagram count: the buffer still holds older ones.
bool read_ack(const unsigned char* bytes, int length, std::uint16_t* block) {
  if (length < 4 || read_be16(bytes) != kTftpOpAck) return false;
  *block = read_be16(bytes + 2);
  return true;
}

}  // namespace

ListenerVerdict judge_request(const unsigned char* bytes, int length, const char* transfer_name,
                              char* name_out) {
  if (length < 2) return ListenerVerdict::Ignore;  // no opcode
  switch (read_be16(bytes)) {
    case kTftpOpReadRequest: {
      // The name runs from byte 2 to its zero byte, which must have arrived:
      // the buffer beyond `length` still holds older datagrams.
      auto n = static_cast<std::size_t>(length - 2);
      const void* end = std::memchr(bytes + 2, 0, n);
      if (end) n = static_cast<std::size_t>(static_cast<const unsigned char*>(end) - (bytes + 2));
      std::memcpy(name_out, bytes + 2, n);
      name_out[n] = '\0';
      return end && std::strcmp(name_out, transfer_name) == 0 ? ListenerVerdict::Serve
                                                              : ListenerVerdict::BadName;
    }
    case kTftpOpWriteRequest: return ListenerVerdict::WriteRequest;
    case kTftpOpData: return ListenerVerdict::Data;
    case kTftpOpAck: return ListenerVerdict::Ack;
    case kTftpOpError: return ListenerVerdict::Error;
    default: return ListenerVerdict::Ignore;
  }
}

bool rrq_carries_options(const unsigned char* bytes, int length) {
  if (length < 2) return false;
  const unsigned char* end = bytes + length;
  const unsigned char* at = bytes + 2;
  for (int field = 0; field < 2; ++field) {  // the file name, then the mode
    const void* zero = std::memchr(at, 0, static_cast<std::size_t>(end - at));
    if (!zero) return false;
    at = static_cast<const unsigned char*>(zero) + 1;
  }
  // An option is a name of at least one character; stray zero bytes are not.
  for (; at < end; ++at)
    if (*at != 0) return true;
  return false;
}

SessionVerdict judge_reply(const unsigned char* bytes, int length, std::uint32_t source_address,
                           std::uint16_t source_port, std::uint32_t client_address,
                           std::uint16_t client_port, std::uint32_t current_block) {
  if (source_address != client_address || source_port != client_port)
    return SessionVerdict::UnknownSource;
  std::uint16_t block = 0;
  if (!read_ack(bytes, length, &block)) return SessionVerdict::NotAck;
  // The full 32-bit counter is compared: past 65,535 blocks nothing matches
  // and the transfer fails rather than wrapping.
  return block == current_block ? SessionVerdict::Ack : SessionVerdict::StaleAck;
}

}  // namespace zuv
