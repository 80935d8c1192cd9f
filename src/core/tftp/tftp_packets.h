// The TFTP packets of the read-only server as bytes: the layout constants,
// the encoders of what it sends (OACK, DATA) and the judgement of what it
// receives (read requests at the listener, replies in the session). Nothing
// here touches a socket or a clock.
#pragma once

#include <cstdint>
#include <span>

namespace zuv {

inline constexpr int kTftpPacketSize = 1024;
inline constexpr std::uint32_t kTftpBlockSize = 512;

inline constexpr std::uint16_t kTftpOpReadRequest = 1;
inline constexpr std::uint16_t kTftpOpWriteRequest = 2;
inline constexpr std::uint16_t kTftpOpData = 3;
inline constexpr std::uint16_t kTftpOpAck = 4;
inline constexpr std::uint16_t kTftpOpError = 5;
inline constexpr std::uint16_t kTftpOpOack = 6;

// The one buffer that receives every datagram and holds every packet built
// for sending.
using TftpPacket = std::span<unsigned char, kTftpPacketSize>;

void write_be16(unsigned char* bytes, std::uint32_t value);
std::uint16_t read_be16(const unsigned char* bytes);

// Builds the option acknowledgement (tsize and timeout 5) in packet.
// Returns its length (19 bytes and the digits of image_size).
int encode_oack(TftpPacket packet, std::uint32_t image_size);

// Builds DATA (opcode 3, the low 16 bits of block, then length bytes of
// data, at most 512) in packet. Returns its length.
int encode_data(TftpPacket packet, const unsigned char* data, std::uint32_t length,
                std::uint32_t block);

// What the listener makes of one received datagram, judged only by the
// `length` bytes that arrived.
enum class ListenerVerdict {
  Ignore,        // no opcode, or an opcode the listener does not know
  Serve,         // a read request for exactly the transfer file name
  BadName,       // a read request for another name, or one without its zero byte
  WriteRequest,  // opcodes 2 to 5: traced, never answered
  Data,
  Ack,
  Error,
};
// For Serve and BadName, name_out (kTftpPacketSize bytes) receives the
// requested name as far as it arrived, zero-ended.
ListenerVerdict judge_request(const unsigned char* bytes, int length, const char* transfer_name,
                              char* name_out);

// Whether a read request carries options (RFC 2347): bytes after the zero
// byte that ends its transfer mode, within the `length` bytes that arrived.
bool rrq_carries_options(const unsigned char* bytes, int length);

// What the session makes of one received datagram from source:source_port,
// judged only by the `length` bytes that arrived.
enum class SessionVerdict {
  UnknownSource,  // not the client's address and port: a poll
  NotAck,         // from the client but not an acknowledgement: a poll
  StaleAck,       // an acknowledgement of another block: skipped, no poll
  Ack,            // the acknowledgement of the block in flight (or of the OACK)
};
SessionVerdict judge_reply(const unsigned char* bytes, int length, std::uint32_t source_address,
                           std::uint16_t source_port, std::uint32_t client_address,
                           std::uint16_t client_port, std::uint32_t current_block);

}  // namespace zuv
