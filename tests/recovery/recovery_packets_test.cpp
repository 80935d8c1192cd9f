#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/recovery/recovery_link.h"
#include "core/recovery/recovery_packets.h"
#include "core/session/session.h"

namespace zuv {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Patch {
  std::size_t offset;
  Bytes bytes;
};

Bytes text_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// 160 zero bytes with the patches applied.
Bytes expected_packet(const std::vector<Patch>& patches) {
  Bytes b(kRecoveryPacketSize, 0);
  for (const Patch& p : patches) std::memcpy(b.data() + p.offset, p.bytes.data(), p.bytes.size());
  return b;
}

Bytes packet_bytes(const RecoveryPacket& p) { return Bytes(p.bytes, p.bytes + sizeof p.bytes); }

TEST(RecoveryPackets, DiscoveryRequestBytes) {
  struct Case {
    const char* serial;
    Bytes expected;
  } cases[] = {
      {"", expected_packet({})},
      {"ABCDEFGHIJKL", expected_packet({{8, text_bytes("ABCDEFGHIJKL")}})},
      {"ABCDEFGHIJKLMNOPQRS", expected_packet({{8, text_bytes("ABCDEFGHIJKLMNOPQRS")}})},
      // Longer than the field: 19 characters and a NUL.
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", expected_packet({{8, text_bytes("ABCDEFGHIJKLMNOPQRS")}})},
  };
  for (const Case& c : cases) {
    RecoveryPacket p;
    std::memset(p.bytes, 0xee, sizeof p.bytes);  // every byte must be written
    build_discovery_request(c.serial, &p);
    EXPECT_EQ(packet_bytes(p), c.expected) << '"' << c.serial << '"';
  }
}

TEST(RecoveryPackets, UpgradeCommandBytes) {
  std::string long_name = "/" + std::string(140, 'n');
  struct Case {
    const char* serial;
    std::uint16_t port;
    std::string file;
    Bytes expected;
  } cases[] = {
      // Eight characters: the port follows them, NULs after it.
      {"ABCDEFGH", 69, "/zuv1f.bin",
       expected_packet({{0, {2}},
                        {8, text_bytes("ABCDEFGH")},
                        {16, {0x00, 0x45}},
                        {32, text_bytes("/zuv1f.bin")}})},
      // Ten characters: the 9th and 10th are replaced by the port.
      {"ABCDEFGHIJ", 0x1234, "/zuv7fff.bin",
       expected_packet({{0, {2}},
                        {8, text_bytes("ABCDEFGH")},
                        {16, {0x12, 0x34}},
                        {32, text_bytes("/zuv7fff.bin")}})},
      // The twelve letters A..L with port 69.
      {"ABCDEFGHIJKL", 69, "/zuv1f.bin",
       expected_packet({{0, {2}},
                        {8, {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x00, 0x45,
                             0x4B, 0x4C, 0,    0,    0,    0,    0,    0,    0,    0}},
                        {32, text_bytes("/zuv1f.bin")}})},
      // Nineteen characters: the field's last byte stays a NUL.
      {"ABCDEFGHIJKLMNOPQRS", 168, "/zuv0.bin",
       expected_packet({{0, {2}},
                        {8, text_bytes("ABCDEFGH")},
                        {16, {0x00, 0xa8}},
                        {18, text_bytes("KLMNOPQRS")},
                        {32, text_bytes("/zuv0.bin")}})},
      // A name longer than its field: 127 characters and a NUL.
      {"", 70, long_name,
       expected_packet({{0, {2}}, {16, {0x00, 0x46}}, {32, text_bytes(long_name.substr(0, 127))}})},
  };
  for (const Case& c : cases) {
    RecoveryPacket p;
    std::memset(p.bytes, 0xee, sizeof p.bytes);
    build_upgrade_command(c.serial, c.port, c.file.c_str(), &p);
    EXPECT_EQ(packet_bytes(p), c.expected) << '"' << c.serial << "\" port " << c.port;
  }
}

TEST(RecoveryPackets, HexDigitsUpperCase) {
  struct Case {
    Bytes in;
    const char* out;
  } cases[] = {
      {{}, ""},
      {{0x00, 0x0E, 0x08, 0x1A, 0x2B, 0x3C}, "000E081A2B3C"},
      {{0xFF, 0xA5, 0x5A, 0x90}, "FFA55A90"},
  };
  for (const Case& c : cases) {
    char out[32];
    std::memset(out, '#', sizeof out);
    bytes_to_hex_upper(c.in.data(), c.in.size(), out);
    EXPECT_STREQ(out, c.out);
    EXPECT_EQ(out[2 * c.in.size() + 1], '#') << "wrote past the NUL";
  }
}

RecoveryReply reply_from(const Bytes& b) {
  RecoveryReply r;
  std::memcpy(r.bytes, b.data(), sizeof r.bytes);
  return r;
}

TEST(RecoveryReply, FieldsOfAWellFormedReply) {
  Bytes b(100, 0);
  std::memcpy(b.data(), "\xff\xff\xff\xff\xff\xff\xff\xff", 8);  // not read
  std::memcpy(b.data() + 8, "C0FFEE123", 9);
  std::memcpy(b.data() + 28, "ZUV-4100", 8);
  const std::uint8_t mac[6] = {0x00, 0x0E, 0x08, 0x1A, 0x2B, 0x3C};
  std::memcpy(b.data() + 48, mac, 6);
  std::memcpy(b.data() + 54, "3.1.7", 5);
  std::memcpy(b.data() + 74, "rev B", 5);
  const std::uint8_t addr[4] = {10, 77, 0, 2};
  std::memcpy(b.data() + 94, addr, 4);
  b[98] = 'x';
  b[99] = 'y';
  DeviceInfo info{};
  std::uint32_t address = 0;
  read_recovery_reply(reply_from(b), &info, &address);
  EXPECT_STREQ(info.serial_number, "C0FFEE123");
  EXPECT_STREQ(info.product_name, "ZUV-4100");
  EXPECT_STREQ(info.mac_address, "000E081A2B3C");
  EXPECT_STREQ(info.software_version, "3.1.7");
  EXPECT_STREQ(info.hardware_version, "rev B");
  EXPECT_EQ(address, 0x0a4d0002u);
}

// Texts that fill their field without a NUL run on into the next bytes, up to
// the next NUL, and never past byte 99. The reply lives alone on the heap so
// that a read beyond it is caught by the address sanitizer.
TEST(RecoveryReply, TextsWithoutNulStopAtTheLastByte) {
  struct Case {
    std::size_t offset;
    std::size_t nul_at;  // 100: no NUL anywhere
    std::size_t expected_length;
  } cases[] = {
      {kReplySerialOffset, 100, 92},    // all of bytes 8..99
      {kReplyHardwareOffset, 100, 26},  // 74..99
      {kReplySerialOffset, 40, 32},     // into the product name field
      {kReplySoftwareOffset, 74, 20},   // exactly fills its field
      {kReplyProductOffset, 28, 0},     // empty
  };
  for (const Case& c : cases) {
    auto reply = std::make_unique<RecoveryReply>();
    std::memset(reply->bytes, 'A', sizeof reply->bytes);
    if (c.nul_at < 100) reply->bytes[c.nul_at] = 0;
    char out[128];
    read_reply_text(*reply, c.offset, out, sizeof out);
    EXPECT_EQ(std::strlen(out), c.expected_length) << "offset " << c.offset;
    EXPECT_EQ(std::string(out), std::string(c.expected_length, 'A'));
  }
  // The whole record: nothing longer than 92 characters, all within 127.
  auto reply = std::make_unique<RecoveryReply>();
  std::memset(reply->bytes, 'B', sizeof reply->bytes);
  DeviceInfo info{};
  std::uint32_t address = 0;
  read_recovery_reply(*reply, &info, &address);
  EXPECT_EQ(std::strlen(info.serial_number), 92u);
  EXPECT_EQ(std::strlen(info.product_name), 72u);
  EXPECT_EQ(std::strlen(info.software_version), 46u);
  EXPECT_EQ(std::strlen(info.hardware_version), 26u);
  EXPECT_STREQ(info.mac_address, "424242424242");
  EXPECT_EQ(address, 0x42424242u);
}

// A small capacity cuts the text and keeps its NUL.
TEST(RecoveryReply, TextIsCutAtTheCapacity) {
  auto reply = std::make_unique<RecoveryReply>();
  std::memset(reply->bytes, 'C', sizeof reply->bytes);
  char out[8];
  std::memset(out, '#', sizeof out);
  read_reply_text(*reply, kReplySerialOffset, out, sizeof out);
  EXPECT_STREQ(out, "CCCCCCC");
}

// The record starts all zero, so its socket field holds descriptor 0 until a
// socket is set up: closing "no socket" must not close that descriptor.
TEST(RecoveryLink, CloseWithoutASocketDoesNothing) {
  reset_session_for_test();
  int fd = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  if (fd != 0 && ::fcntl(0, F_GETFD) < 0) ::dup2(fd, 0);
  recovery_close();
  recovery_close();
  EXPECT_EQ(g_session.recovery_socket.open, 0);
  EXPECT_GE(::fcntl(0, F_GETFD), 0) << "descriptor 0 was closed";
  if (fd != 0) ::close(fd);
}

}  // namespace
}  // namespace zuv

namespace zuv {
namespace {

// Only a datagram whose real length is 100 is the reply; a longer one that
// filled the 100-byte buffer is not.
TEST(RecoveryReply, OnlyAHundredByteDatagramIsTheReply) {
  struct Case {
    int stored;
    int length;
    int accepted;
  } cases[] = {{100, 100, 1}, {99, 99, 0}, {100, 101, 0}, {100, 65507, 0}, {0, 0, 0}};
  std::uint8_t received[100];
  std::memset(received, 0x42, sizeof received);
  for (const Case& c : cases) {
    RecoveryReply reply;
    std::memset(reply.bytes, 0, sizeof reply.bytes);
    EXPECT_EQ(accept_recovery_datagram(received, c.stored, c.length, &reply), c.accepted)
        << c.stored << "/" << c.length;
    EXPECT_EQ(reply.bytes[50], c.accepted ? 0x42 : 0) << c.stored << "/" << c.length;
  }
}

}  // namespace
}  // namespace zuv
