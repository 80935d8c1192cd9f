// Fuzzes what the TFTP server makes of a received datagram: the listener's
// judgement of a request and the session's of a reply. A datagram is taken
// as the socket delivers it into the 1,024-byte buffer (a longer one is cut
// there) over whatever an earlier datagram left in the buffer; the verdict
// must depend on the bytes that arrived only. The OACK and DATA encoders run
// on values from the input too.
//
// Input: byte 0 flags (bit 0: the source address is the client's, bit 1:
// the source port is), bytes 1-4 the session's current block number
// (big-endian), bytes 5-8 an image size, then the datagram.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/tftp/tftp_packets.h"

using namespace zuv;

namespace {

constexpr const char* kTransferName = "/zuv1f.bin";
constexpr std::uint32_t kClient = 0x0a010002;
constexpr std::uint16_t kClientPort = 3456;

// What an earlier datagram may have left in the buffer: the right read
// request, whose name and zero byte sit where a cut request's would be.
void fill_tempting(unsigned char* buffer) {
  std::memset(buffer, 0, kTftpPacketSize);
  static const char kRequest[] = "\0\1/zuv1f.bin\0octet\0";
  std::memcpy(buffer, kRequest, sizeof kRequest);
}

void fill_hostile(unsigned char* buffer) { std::memset(buffer, 0xff, kTftpPacketSize); }

std::uint32_t be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

void check_builders(std::uint32_t image_size, std::uint32_t block, const std::uint8_t* data,
                    std::size_t size) {
  static unsigned char packet[kTftpPacketSize];
  int n = encode_oack(packet, image_size);
  char digits[16];
  int d = 0;
  for (std::uint32_t v = image_size; d == 0 || v != 0; v /= 10)
    digits[d++] = static_cast<char>('0' + v % 10);
  if (n != 19 + d || read_be16(packet) != kTftpOpOack) std::abort();
  for (int i = 0; i < d; ++i)
    if (packet[8 + i] != digits[d - 1 - i]) std::abort();
  if (std::memcmp(packet + 2, "tsize", 6) != 0 || packet[8 + d] != 0 ||
      std::memcmp(packet + 9 + d,
                  "timeout\0"
                  "5",
                  10) != 0)
    std::abort();
  std::uint32_t length = static_cast<std::uint32_t>(size < kTftpBlockSize ? size : kTftpBlockSize);
  n = encode_data(packet, data, length, block);
  if (n != static_cast<int>(length) + 4 || read_be16(packet) != kTftpOpData ||
      read_be16(packet + 2) != (block & 0xffffu) || std::memcmp(packet + 4, data, length) != 0)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  if (size < 9) return 0;
  const bool same_address = input[0] & 1;
  const bool same_port = input[0] & 2;
  const std::uint32_t current = be32(input + 1);
  const std::uint32_t image_size = be32(input + 5);
  const std::uint8_t* datagram = input + 9;
  const std::size_t datagram_size = size - 9;
  const int stored =
      static_cast<int>(datagram_size < kTftpPacketSize ? datagram_size : kTftpPacketSize);

  static unsigned char a[kTftpPacketSize], b[kTftpPacketSize];
  fill_tempting(a);
  fill_hostile(b);
  if (stored > 0) {
    std::memcpy(a, datagram, static_cast<std::size_t>(stored));
    std::memcpy(b, datagram, static_cast<std::size_t>(stored));
  }

  // The listener.
  static char name_a[kTftpPacketSize], name_b[kTftpPacketSize];
  ListenerVerdict la = judge_request(a, stored, kTransferName, name_a);
  ListenerVerdict lb = judge_request(b, stored, kTransferName, name_b);
  if (la != lb) std::abort();
  if (la == ListenerVerdict::Serve || la == ListenerVerdict::BadName) {
    if (std::strcmp(name_a, name_b) != 0) std::abort();
    std::size_t n = std::strlen(name_a);
    if (stored < 2 || read_be16(a) != kTftpOpReadRequest ||
        n + 2 > static_cast<std::size_t>(stored))
      std::abort();
    if (std::memcmp(name_a, datagram + 2, n) != 0) std::abort();
    bool whole = n + 3 <= static_cast<std::size_t>(stored);  // its zero byte arrived
    bool right = whole && std::strcmp(name_a, kTransferName) == 0;
    if (right != (la == ListenerVerdict::Serve)) std::abort();
  }
  if (stored < 2 && la != ListenerVerdict::Ignore) std::abort();

  // The session.
  std::uint32_t source = same_address ? kClient : kClient + 1;
  std::uint16_t port = same_port ? kClientPort : static_cast<std::uint16_t>(kClientPort + 1);
  SessionVerdict sa = judge_reply(a, stored, source, port, kClient, kClientPort, current);
  SessionVerdict sb = judge_reply(b, stored, source, port, kClient, kClientPort, current);
  if (sa != sb) std::abort();
  bool from_client = same_address && same_port;
  bool is_ack = stored >= 4 && read_be16(datagram) == kTftpOpAck;
  SessionVerdict expected = !from_client                         ? SessionVerdict::UnknownSource
                            : !is_ack                            ? SessionVerdict::NotAck
                            : read_be16(datagram + 2) == current ? SessionVerdict::Ack
                                                                 : SessionVerdict::StaleAck;
  if (sa != expected) std::abort();

  check_builders(image_size, current, datagram, datagram_size);
  return 0;
}
