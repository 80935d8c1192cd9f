// The data phase of the read-only TFTP server: records, packet builders and
// the poll step shared by the listener and the upload session.
#pragma once

#include <cstdint>

#include "port/net.h"

namespace zuv {

inline constexpr int kTftpPacketSize = 1024;
inline constexpr std::uint32_t kTftpBlockSize = 512;
inline constexpr int kTftpPollsPerTick = 100;
inline constexpr int kTftpTicksToFail = 30;
inline constexpr std::uint32_t kTftpPollMicroseconds = 1000;
inline constexpr std::uint32_t kCompletionTicks = 1562;  // of 32 ms each

inline constexpr std::uint16_t kTftpOpReadRequest = 1;
inline constexpr std::uint16_t kTftpOpWriteRequest = 2;
inline constexpr std::uint16_t kTftpOpData = 3;
inline constexpr std::uint16_t kTftpOpAck = 4;
inline constexpr std::uint16_t kTftpOpError = 5;
inline constexpr std::uint16_t kTftpOpOack = 6;

struct TftpSession {
  char file_name[128];
  unsigned char packet[kTftpPacketSize];
  std::uint32_t local_address;
  std::uint32_t client_address;
  std::uint32_t destination_override;
  std::uint16_t listener_port;
  std::uint16_t client_port;
  NetSocket socket;
  std::uint32_t current_block;
  std::uint32_t image_size;
  std::uint32_t block_count;
  std::uint32_t bytes_acknowledged;
  std::uint32_t last_block_length;
  std::uint32_t current_block_length;
};

struct TftpListener {
  std::uint32_t local_address;
  std::uint16_t port;
  NetSocket socket;
  unsigned char receive_buffer[kTftpPacketSize];
  std::uint32_t destination_override;
};

void write_be16(unsigned char* bytes, std::uint32_t value);
std::uint16_t read_be16(const unsigned char* bytes);

// Builds the option acknowledgement (tsize and timeout 5) in packet and sends
// it in one datagram. Returns its length.
int send_oack(NetSocket socket, unsigned char* packet, std::uint32_t destination,
              std::uint16_t port, std::uint32_t image_size);

// Builds DATA (opcode 3, low 16 bits of block, then length bytes of data) in
// packet and sends it in one datagram. Returns its length.
int send_data_block(NetSocket socket, unsigned char* packet, const unsigned char* data,
                    std::uint32_t length, std::uint32_t block, std::uint32_t destination,
                    std::uint16_t port);

// What a received datagram is, judged only by the bytes that arrived.
enum class TftpAckCheck { NotAck, Ack };
// An acknowledgement needs an opcode of 4 and a block number: 4 bytes.
TftpAckCheck parse_ack(const unsigned char* bytes, int length, std::uint16_t* block);

// The file name of a read request, if it ends inside the datagram; nullptr
// otherwise (no opcode, not a read request, or no zero byte in the bytes
// that arrived).
const char* rrq_file_name(const unsigned char* bytes, int length);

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

// The 1 ms poll of the listener and the session: waits until the socket is
// readable or the rest of the current poll's millisecond has passed. Returns
// true when the poll's millisecond is over (the caller counts it and a new
// poll begins), false when a datagram is waiting before that.
class PollClock {
 public:
  void start();
  bool wait(NetSocket socket);

 private:
  std::uint64_t deadline_us_ = 0;
};

// Receives one datagram into buffer (kTftpPacketSize bytes). Returns the
// number of bytes that arrived and are stored (cut at the buffer), or -1
// when nothing was taken.
int receive_datagram(NetSocket socket, unsigned char* buffer, std::uint32_t* source_address,
                     std::uint16_t* source_port);

}  // namespace zuv
