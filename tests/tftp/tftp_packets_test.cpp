// The TFTP packets as bytes: the encoders of OACK and DATA, and the judgement
// of received datagrams by the listener (judge_request, rrq_carries_options)
// and by the session (judge_reply). A datagram lands in the receive buffer
// over what older ones left there: only the bytes that arrived may count.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/tftp/tftp_packets.h"

namespace zuv {
namespace {

using Bytes = std::vector<unsigned char>;

// Every byte of a literal but its own end: "\0\1/a\0" is five bytes.
template <std::size_t N>
std::string literal_bytes(const char (&text)[N]) {
  return std::string(text, N - 1);
}

// A receive buffer as the socket leaves it: `older` first, then the new
// datagram over its start.
struct Buffer {
  unsigned char bytes[kTftpPacketSize];
  Buffer(const std::string& older, const std::string& datagram) {
    std::memset(bytes, 0, sizeof bytes);
    std::memcpy(bytes, older.data(), older.size());
    std::memcpy(bytes, datagram.data(), datagram.size());
  }
};

// The older contents each case is judged over: the right read request, and
// bytes of 0xff. A verdict that differs between them read past the datagram.
const std::string kTempting = literal_bytes("\0\1/zuv1f.bin\0octet\0");
const std::string kHostile(kTftpPacketSize, '\xff');

TEST(TftpPackets, Be16RoundTripsAndKeepsOnlyTheLowBits) {
  unsigned char b[2];
  for (std::uint32_t v : {0u, 1u, 0x1234u, 0xffffu, 0x10005u}) {
    write_be16(b, v);
    EXPECT_EQ(b[0], (v >> 8) & 0xff);
    EXPECT_EQ(b[1], v & 0xff);
    EXPECT_EQ(read_be16(b), v & 0xffff);
  }
}

TEST(TftpPackets, OackCarriesTheSizeInDecimalAndTimeoutFive) {
  struct Case {
    std::uint32_t size;
    std::string bytes;
  } cases[] = {
      {0, literal_bytes("\0\6tsize\0"
                        "0\0timeout\0"
                        "5\0")},
      {1000, literal_bytes("\0\6tsize\0"
                           "1000\0timeout\0"
                           "5\0")},
      {4294967295u, literal_bytes("\0\6tsize\0"
                                  "4294967295\0timeout\0"
                                  "5\0")},
  };
  for (const Case& c : cases) {
    unsigned char packet[kTftpPacketSize];
    std::memset(packet, 0xee, sizeof packet);
    int n = encode_oack(packet, c.size);
    ASSERT_EQ(n, static_cast<int>(c.bytes.size())) << c.size;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(packet), static_cast<std::size_t>(n)), c.bytes);
    EXPECT_EQ(packet[n], 0xee) << "wrote past the packet";
  }
}

TEST(TftpPackets, DataCarriesTheLowBitsOfTheBlockAndAtMost512Bytes) {
  Bytes image(600);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<unsigned char>(i * 7 + 1);
  struct Case {
    std::uint32_t block;
    std::uint32_t length;
    Bytes head;
    std::uint32_t sent;  // data bytes in the packet
  } cases[] = {
      {1, 512, {0, 3, 0, 1}, 512},        {2, 88, {0, 3, 0, 2}, 88},
      {0x1234, 0, {0, 3, 0x12, 0x34}, 0},  // the empty last block
      {65536, 0, {0, 3, 0, 0}, 0},         // a block number past 16 bits
      {0x10005, 300, {0, 3, 0, 5}, 300},  {3, 600, {0, 3, 0, 3}, 512},  // never more than a block
  };
  for (const Case& c : cases) {
    unsigned char packet[kTftpPacketSize];
    std::memset(packet, 0xee, sizeof packet);
    int n = encode_data(packet, image.data(), c.length, c.block);
    ASSERT_EQ(n, static_cast<int>(c.sent) + 4) << c.block;
    EXPECT_EQ(Bytes(packet, packet + 4), c.head) << c.block;
    EXPECT_EQ(Bytes(packet + 4, packet + n), Bytes(image.begin(), image.begin() + c.sent));
    EXPECT_EQ(packet[n], 0xee) << "wrote past the packet";
  }
}

TEST(TftpPackets, ListenerJudgesARequestOnlyByTheBytesThatArrived) {
  const std::string long_name = "/" + std::string(1100, 'z');
  struct Case {
    const char* what;
    std::string datagram;  // cut at the buffer, as the socket does
    ListenerVerdict verdict;
    std::string name;  // for Serve and BadName
  } cases[] = {
      {"the transfer name", literal_bytes("\0\1/zuv1f.bin\0octet\0"), ListenerVerdict::Serve,
       "/zuv1f.bin"},
      {"the transfer name with options",
       literal_bytes("\0\1/zuv1f.bin\0octet\0tsize\0"
                     "0\0blksize\0"
                     "1428\0"),
       ListenerVerdict::Serve, "/zuv1f.bin"},
      {"the transfer name in netascii", literal_bytes("\0\1/zuv1f.bin\0netascii\0"),
       ListenerVerdict::Serve, "/zuv1f.bin"},
      {"the name in capitals", literal_bytes("\0\1/ZUV1F.BIN\0octet\0"), ListenerVerdict::BadName,
       "/ZUV1F.BIN"},
      {"a longer name", literal_bytes("\0\1/zuv1f.bin.old\0octet\0"), ListenerVerdict::BadName,
       "/zuv1f.bin.old"},
      {"a shorter name", literal_bytes("\0\1/zuv1f.bi\0octet\0"), ListenerVerdict::BadName,
       "/zuv1f.bi"},
      {"no leading slash", literal_bytes("\0\1zuv1f.bin\0octet\0"), ListenerVerdict::BadName,
       "zuv1f.bin"},
      {"an empty name", literal_bytes("\0\1\0octet\0"), ListenerVerdict::BadName, ""},
      {"no name at all", literal_bytes("\0\1"), ListenerVerdict::BadName, ""},
      // The older request's zero byte sits right after the cut.
      {"the name cut before its zero byte", literal_bytes("\0\1/zuv1f.bin"),
       ListenerVerdict::BadName, "/zuv1f.bin"},
      {"a name whose zero byte was cut off", literal_bytes("\0\1") + long_name,
       ListenerVerdict::BadName, long_name.substr(0, kTftpPacketSize - 2)},
      {"a write request for the name", literal_bytes("\0\2/zuv1f.bin\0octet\0"),
       ListenerVerdict::WriteRequest, ""},
      {"DATA", literal_bytes("\0\3\0\1data"), ListenerVerdict::Data, ""},
      {"an ACK", literal_bytes("\0\4\0\0"), ListenerVerdict::Ack, ""},
      {"an ERROR", literal_bytes("\0\5\0\1oops\0"), ListenerVerdict::Error, ""},
      {"an OACK",
       literal_bytes("\0\6tsize\0"
                     "1000\0"),
       ListenerVerdict::Ignore, ""},
      {"opcode 0", literal_bytes("\0\0/zuv1f.bin\0octet\0"), ListenerVerdict::Ignore, ""},
      {"opcode 257", literal_bytes("\1\1/zuv1f.bin\0octet\0"), ListenerVerdict::Ignore, ""},
      {"one byte", literal_bytes("\0"), ListenerVerdict::Ignore, ""},
      {"nothing", "", ListenerVerdict::Ignore, ""},
  };
  for (const Case& c : cases) {
    const std::string arrived = c.datagram.substr(0, kTftpPacketSize);
    for (const std::string* older : {&kTempting, &kHostile}) {
      Buffer buffer(*older, arrived);
      char name[kTftpPacketSize];
      std::memset(name, 'x', sizeof name);
      ListenerVerdict v =
          judge_request(buffer.bytes, static_cast<int>(arrived.size()), "/zuv1f.bin", name);
      EXPECT_EQ(v, c.verdict) << c.what;
      if (v == ListenerVerdict::Serve || v == ListenerVerdict::BadName) {
        EXPECT_EQ(std::string(name), c.name) << c.what;
      }
    }
  }
}

// Options follow the mode's zero byte, inside the datagram.
TEST(TftpPackets, ReadRequestOptionsAreSeenOnlyAfterTheMode) {
  struct Case {
    const char* name;
    std::string bytes;
    bool options;
  } cases[] = {
      {"name and mode only", literal_bytes("\0\1/a\0octet\0"), false},
      {"tsize asked",
       literal_bytes("\0\1/a\0octet\0tsize\0"
                     "0\0"),
       true},
      {"stray zero bytes after the mode", literal_bytes("\0\1/a\0octet\0\0\0"), false},
      {"mode without its zero byte", literal_bytes("\0\1/a\0octet"), false},
      {"name without its zero byte", literal_bytes("\0\1/a"), false},
      {"no opcode", literal_bytes("\0"), false},
  };
  // An older request with options still fills the buffer beyond each datagram.
  const std::string older = literal_bytes(
      "\0\1/a\0octet\0blksize\0"
      "1024\0");
  for (const Case& c : cases) {
    Buffer buffer(older, c.bytes);
    EXPECT_EQ(rrq_carries_options(buffer.bytes, static_cast<int>(c.bytes.size())), c.options)
        << c.name;
  }
}

TEST(TftpPackets, SessionTakesOnlyTheClientsAcknowledgementOfTheBlockInFlight) {
  constexpr std::uint32_t kClient = 0x0a010002;
  constexpr std::uint16_t kPort = 3456;
  enum From { Client, OtherPort, OtherAddress };
  struct Case {
    const char* what;
    From from;
    std::string datagram;
    std::uint32_t current_block;
    SessionVerdict verdict;
  } cases[] = {
      {"ACK of the block in flight", Client, literal_bytes("\0\4\0\2"), 2, SessionVerdict::Ack},
      {"ACK 0 of the OACK", Client, literal_bytes("\0\4\0\0"), 0, SessionVerdict::Ack},
      {"ACK with bytes after its block number", Client, literal_bytes("\0\4\1\0xyz"), 256,
       SessionVerdict::Ack},
      {"ACK of block 65535", Client, literal_bytes("\0\4\xff\xff"), 65535, SessionVerdict::Ack},
      {"ACK of the block before", Client, literal_bytes("\0\4\0\1"), 2, SessionVerdict::StaleAck},
      {"ACK of the block after", Client, literal_bytes("\0\4\0\3"), 2, SessionVerdict::StaleAck},
      {"ACK 0 of block 65536", Client, literal_bytes("\0\4\0\0"), 65536, SessionVerdict::StaleAck},
      {"ACK 1 of block 65537", Client, literal_bytes("\0\4\0\1"), 65537, SessionVerdict::StaleAck},
      {"ACK from another port", OtherPort, literal_bytes("\0\4\0\2"), 2,
       SessionVerdict::UnknownSource},
      {"ACK from another address", OtherAddress, literal_bytes("\0\4\0\2"), 2,
       SessionVerdict::UnknownSource},
      {"the read request again", Client, literal_bytes("\0\1/zuv1f.bin\0octet\0"), 2,
       SessionVerdict::NotAck},
      {"ERROR", Client, literal_bytes("\0\5\0\2x\0"), 2, SessionVerdict::NotAck},
      {"DATA of the block in flight", Client, literal_bytes("\0\3\0\2"), 2, SessionVerdict::NotAck},
      {"three bytes", Client, literal_bytes("\0\4\0"), 2, SessionVerdict::NotAck},
      {"two bytes: opcode 4 only", Client, literal_bytes("\0\4"), 2, SessionVerdict::NotAck},
      {"one byte", Client, literal_bytes("\0"), 2, SessionVerdict::NotAck},
  };
  // The buffer still holds the acknowledgement of the block in flight: a
  // short datagram read past its end would be taken for it.
  for (const Case& c : cases) {
    unsigned char older[4] = {0, 4, static_cast<unsigned char>(c.current_block >> 8),
                              static_cast<unsigned char>(c.current_block)};
    for (const std::string& beneath : {std::string(reinterpret_cast<char*>(older), 4), kHostile}) {
      Buffer buffer(beneath, c.datagram);
      std::uint32_t address = c.from == OtherAddress ? kClient + 1 : kClient;
      auto port = static_cast<std::uint16_t>(c.from == OtherPort ? kPort + 1 : kPort);
      EXPECT_EQ(judge_reply(buffer.bytes, static_cast<int>(c.datagram.size()), address, port,
                            kClient, kPort, c.current_block),
                c.verdict)
          << c.what;
    }
  }
}

}  // namespace
}  // namespace zuv
