// The transfer engine driven byte by byte, as the upload session's loop
// drives it, with no socket and no clock: every datagram lands in the one
// packet buffer over the packet sent before it, a poll is a call, and what
// the engine asks for is encoded into that same buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "core/tftp/tftp_transfer.h"
#include "core/ui/trace.h"

namespace zuv {

void PrintTo(TftpAction action, std::ostream* out) {
  static const char* const kNames[] = {"Nothing",   "ReadNext", "SendOack",
                                       "SendBlock", "Done",     "Fail"};
  *out << kNames[static_cast<int>(action)];
}

namespace {

using Bytes = std::vector<unsigned char>;

constexpr std::uint32_t kClient = 0x0a010002;
constexpr std::uint16_t kClientPort = 3456;

std::vector<std::string> g_traces;
void keep_trace(const char* text) { g_traces.emplace_back(text); }

// A pattern whose period, 509 bytes, is no divisor of a block: every block
// differs from its neighbours. Copied onward in doubling runs, so that a
// 32 MiB image is made at once.
Bytes image_of(std::uint32_t size) {
  Bytes image(size);
  std::size_t made = std::min<std::size_t>(size, 509);
  for (std::size_t i = 0; i < made; ++i) image[i] = static_cast<unsigned char>(i * 131 + 7);
  while (made < size) {
    std::size_t n = std::min<std::size_t>(made, size - made);
    std::memcpy(image.data() + made, image.data(), n);
    made += n;
  }
  return image;
}

Bytes oack_for(std::uint32_t size) {
  Bytes b{0, 6};
  std::string digits = std::to_string(size);
  for (const std::string& part :
       {std::string("tsize"), digits, std::string("timeout"), std::string("5")}) {
    b.insert(b.end(), part.begin(), part.end());
    b.push_back(0);
  }
  return b;
}

// DATA of block `block` (1-based), as the client must receive it.
Bytes data_for(const Bytes& image, std::uint32_t block) {
  std::size_t from = std::size_t{block - 1} * 512;
  std::size_t length = std::min(image.size() - from, std::size_t{512});
  Bytes b(4 + length);
  b[1] = 3;
  b[2] = static_cast<unsigned char>((block >> 8) & 0xff);
  b[3] = static_cast<unsigned char>(block & 0xff);
  std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(from), length, b.begin() + 4);
  return b;
}

// The loop's side: the image, the packet buffer and the engine.
class Transfer {
 public:
  Transfer(std::uint32_t size, bool options) : image_(image_of(size)) {
    std::memset(packet_, 0, sizeof packet_);
    first_ = engine.start(image_.data(), size, kClient, kClientPort, options);
  }
  TftpAction first() const { return first_; }
  const Bytes& image() const { return image_; }

  // What the engine asks to send, built in the packet buffer.
  Bytes sent() {
    int n = engine.encode(packet_);
    return Bytes(packet_, packet_ + n);
  }
  // A datagram arrives over whatever the buffer holds.
  TftpAction arrive(const std::string& bytes, std::uint32_t address = kClient,
                    std::uint16_t port = kClientPort) {
    std::memcpy(packet_, bytes.data(), bytes.size());
    return engine.datagram_arrived(packet_, static_cast<int>(bytes.size()), address, port);
  }
  TftpAction ack(std::uint32_t block) {
    return arrive(std::string{'\0', '\4', static_cast<char>((block >> 8) & 0xff),
                              static_cast<char>(block & 0xff)});
  }
  // `count` polls in a row; the poll numbers (1-based) at which the engine
  // asked for something, and what.
  std::vector<std::pair<int, TftpAction>> polls(int count) {
    std::vector<std::pair<int, TftpAction>> asked;
    for (int i = 1; i <= count; ++i)
      if (TftpAction a = engine.poll_elapsed(); a != TftpAction::Nothing) asked.emplace_back(i, a);
    return asked;
  }

  TftpTransfer engine{};

 private:
  Bytes image_;
  unsigned char packet_[kTftpPacketSize];
  TftpAction first_;
};

// The ticks of silence from an acknowledgement on: the same packet again at
// polls 100, 200, ... 2,900, and the failure at 3,000.
std::vector<std::pair<int, TftpAction>> ticks_of_silence(TftpAction again) {
  std::vector<std::pair<int, TftpAction>> t;
  for (int tick = 1; tick < kTftpTicksToFail; ++tick) t.emplace_back(tick * 100, again);
  t.emplace_back(3000, TftpAction::Fail);
  return t;
}

int count_traces(const std::string& prefix) {
  int n = 0;
  for (const std::string& t : g_traces)
    if (t.rfind(prefix, 0) == 0) ++n;
  return n;
}

class TftpTransferEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    g_traces.clear();
    set_trace_sink(keep_trace);
  }
  void TearDown() override { set_trace_sink(nullptr); }
};

// Complete transfers: the OACK (or block 1 when the request asked for no
// options), every block's bytes and length, the progress after each
// acknowledgement, and the traces, in order.
TEST_F(TftpTransferEngine, ServesEveryBlockInLockStep) {
  struct Case {
    std::uint32_t size;
    bool options;
    std::vector<std::uint32_t> lengths;
  } cases[] = {
      {1000, true, {512, 488}}, {1024, true, {512, 512, 0}},
      {512, true, {512, 0}},    {300, true, {300}},
      {0, true, {0}},           {1000, false, {512, 488}},
      {0, false, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + (c.options ? " bytes" : " bytes, no options"));
    g_traces.clear();
    Transfer t(c.size, c.options);
    const auto blocks = static_cast<std::uint32_t>(c.lengths.size());
    EXPECT_EQ(t.engine.block_count(), blocks);
    EXPECT_EQ(t.engine.last_block_length(), c.size % 512);
    std::vector<std::string> traces = {"++++size " + std::to_string(c.size) + ", " +
                                       std::to_string(c.size % 512) + ", " +
                                       std::to_string(blocks) + "\n"};
    TftpAction next = t.first();
    if (c.options) {
      ASSERT_EQ(next, TftpAction::SendOack);
      EXPECT_EQ(t.engine.state(), TftpTransferState::OackSent);
      EXPECT_EQ(t.engine.current_block(), 0u);
      EXPECT_EQ(t.sent(), oack_for(c.size));
      next = t.ack(0);
    }
    std::uint32_t acknowledged = 0;
    for (std::uint32_t block = 1; block <= blocks; ++block) {
      ASSERT_EQ(next, TftpAction::SendBlock) << "block " << block;
      EXPECT_EQ(t.engine.state(), TftpTransferState::Sending);
      EXPECT_EQ(t.engine.current_block(), block);
      EXPECT_EQ(t.engine.bytes_acknowledged(), acknowledged);
      EXPECT_EQ(t.engine.current_block_length(), c.lengths[block - 1]);
      Bytes data = t.sent();
      EXPECT_EQ(data, data_for(t.image(), block));
      EXPECT_EQ(data.size(), c.lengths[block - 1] + 4);
      traces.push_back("Send block " + std::to_string(block) + " (" +
                       std::to_string(c.lengths[block - 1]) + ")\n");
      acknowledged += c.lengths[block - 1];
      next = t.ack(block);
    }
    EXPECT_EQ(next, TftpAction::Done);
    EXPECT_EQ(t.engine.state(), TftpTransferState::Done);
    EXPECT_EQ(t.engine.current_block(), blocks + 1);
    EXPECT_EQ(t.engine.bytes_acknowledged(), c.size);
    traces.push_back("All blocks ack'd\n");
    EXPECT_EQ(g_traces, traces);
    // Over: nothing moves it any more.
    EXPECT_EQ(t.ack(blocks), TftpAction::Nothing);
    EXPECT_TRUE(t.polls(5000).empty());
  }
}

// Datagrams that must not move the transfer while block 2 is in flight,
// 99 polls into its tick. None of them sends anything or touches the count
// of polls: the 100th poll still sends block 2 again, and its
// acknowledgement still moves on to block 3.
TEST_F(TftpTransferEngine, OnlyTheClientsAcknowledgementOfTheBlockInFlightMovesIt) {
  struct Case {
    const char* what;
    std::string bytes;
    std::uint32_t address;
    std::uint16_t port;
    TftpAction action;  // ReadNext: at once, without a poll
    const char* trace;  // nullptr: none
  } cases[] = {
      {"a repeated ACK of block 1", std::string("\0\4\0\1", 4), kClient, kClientPort,
       TftpAction::ReadNext, nullptr},
      {"a late ACK of the OACK", std::string("\0\4\0\0", 4), kClient, kClientPort,
       TftpAction::ReadNext, nullptr},
      {"an ACK of block 3", std::string("\0\4\0\3", 4), kClient, kClientPort, TftpAction::ReadNext,
       nullptr},
      {"the ACK of block 2 from another port", std::string("\0\4\0\2", 4), kClient, 3457,
       TftpAction::Nothing, "Unknown source request in session: a010002:3457"},
      {"the ACK of block 2 from another address", std::string("\0\4\0\2", 4), 0x0a010003,
       kClientPort, TftpAction::Nothing, "Unknown source request in session: a010003:3456"},
      {"the read request again", std::string("\0\1/zuv1f.bin\0octet\0", 19), kClient, kClientPort,
       TftpAction::Nothing, nullptr},
      {"an ERROR", std::string("\0\5\0\1x\0", 6), kClient, kClientPort, TftpAction::Nothing,
       nullptr},
      // The buffer holds DATA 2, "\0\3\0\2...": read past the datagram, these
      // would be its acknowledgement.
      {"one byte", std::string("\0", 1), kClient, kClientPort, TftpAction::Nothing, nullptr},
      {"two bytes: opcode 4 only", std::string("\0\4", 2), kClient, kClientPort,
       TftpAction::Nothing, nullptr},
      {"three bytes", std::string("\0\4\0", 3), kClient, kClientPort, TftpAction::Nothing, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Transfer t(1100, true);
    ASSERT_EQ(t.ack(0), TftpAction::SendBlock);
    ASSERT_EQ(t.ack(1), TftpAction::SendBlock);
    const Bytes block2 = t.sent();
    ASSERT_TRUE(t.polls(99).empty());
    g_traces.clear();
    EXPECT_EQ(t.arrive(c.bytes, c.address, c.port), c.action);
    EXPECT_EQ(g_traces, c.trace ? std::vector<std::string>{c.trace} : std::vector<std::string>{});
    EXPECT_EQ(t.engine.current_block(), 2u);
    EXPECT_EQ(t.engine.bytes_acknowledged(), 512u);
    EXPECT_EQ(t.polls(1), (std::vector<std::pair<int, TftpAction>>{{1, TftpAction::SendBlock}}));
    EXPECT_EQ(t.sent(), block2);
    EXPECT_EQ(t.ack(2), TftpAction::SendBlock);
    EXPECT_EQ(t.engine.current_block(), 3u);
    EXPECT_EQ(t.sent(), data_for(t.image(), 3));
  }
}

// A client that stops answering: 29 sends again a tick apart, each the same
// packet, and the failure at tick 30, in every phase.
TEST_F(TftpTransferEngine, SendsAgainTwentyNineTimesAndFailsAtTickThirty) {
  struct Case {
    const char* what;
    bool options;
    int acks;  // acknowledged before the silence, from ACK 0 (or ACK 1) on
    TftpAction again;
    std::string resend_trace;
  } cases[] = {
      {"the OACK never acknowledged", true, 0, TftpAction::SendOack, "ReSend option ack\n"},
      {"block 2 never acknowledged", true, 2, TftpAction::SendBlock, "ReSend block 2\n"},
      {"block 1 without options", false, 0, TftpAction::SendBlock, "ReSend block 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Transfer t(2000, c.options);
    const std::uint32_t first_ack = c.options ? 0 : 1;
    for (int i = 0; i < c.acks; ++i) t.ack(first_ack + static_cast<std::uint32_t>(i));
    const Bytes in_flight = t.sent();
    g_traces.clear();
    std::vector<std::pair<int, TftpAction>> asked;
    for (int i = 1; i <= 3000; ++i) {
      TftpAction a = t.engine.poll_elapsed();
      if (a == TftpAction::Nothing) continue;
      asked.emplace_back(i, a);
      if (a != TftpAction::Fail) {
        EXPECT_EQ(t.sent(), in_flight) << "poll " << i;
        // What the client sends between ticks is read into the same buffer.
        t.arrive(std::string("\0\5\0\0late\0", 9));
      }
    }
    EXPECT_EQ(asked, ticks_of_silence(c.again));
    EXPECT_EQ(count_traces(c.resend_trace), 29);
    EXPECT_EQ(count_traces("Timeout for ack; upgrade failed\n"), 1);
    EXPECT_EQ(g_traces.size(), 30u);
    EXPECT_EQ(t.engine.state(), TftpTransferState::Failed);
    // Failed: a late acknowledgement does not bring it back.
    EXPECT_EQ(t.ack(t.engine.current_block()), TftpAction::Nothing);
    EXPECT_TRUE(t.polls(200).empty());
  }
}

// Only a matching acknowledgement resets the polls and the ticks: after 29
// sends of the OACK and half a tick, ACK 0 gives block 1 its own 29 sends
// again, a whole tick apart from the acknowledgement on.
TEST_F(TftpTransferEngine, AnAcknowledgementStartsTheTicksAgain) {
  Transfer t(2000, true);
  auto oack_sent_again = ticks_of_silence(TftpAction::SendOack);
  oack_sent_again.pop_back();  // no failure yet
  EXPECT_EQ(t.polls(2950), oack_sent_again);
  ASSERT_EQ(t.ack(0), TftpAction::SendBlock);
  EXPECT_EQ(t.polls(3000), ticks_of_silence(TftpAction::SendBlock));
}

// Block numbers travel as 16 bits and the counter is compared in full: an
// image of 65,535 blocks completes, one of 65,536 sends its last block as
// number 0, whose acknowledgement never matches, and fails at tick 30.
TEST_F(TftpTransferEngine, ABlockCountBeyond65535NeverMatches) {
  struct Case {
    std::uint32_t size;
    std::uint32_t blocks;
    bool completes;
  } cases[] = {
      {33553919, 65535, true},   // 65,534 full blocks and 511 bytes
      {33553920, 65536, false},  // 65,535 full blocks and an empty one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    Transfer t(c.size, false);
    ASSERT_EQ(t.engine.block_count(), c.blocks);
    TftpAction next = t.first();
    for (std::uint32_t block = 1; block < 65535 && next == TftpAction::SendBlock; ++block)
      next = t.ack(block);
    // Block 65,535, the last number that travels: the last bytes, or a full
    // block.
    ASSERT_EQ(next, TftpAction::SendBlock);
    EXPECT_EQ(t.engine.current_block(), 65535u);
    EXPECT_EQ(t.sent(), data_for(t.image(), 65535));
    next = t.ack(65535);
    if (c.completes) {
      EXPECT_EQ(next, TftpAction::Done);
      EXPECT_EQ(t.engine.bytes_acknowledged(), c.size);
      continue;
    }
    // Block 65,536 goes out as number 0.
    ASSERT_EQ(next, TftpAction::SendBlock);
    EXPECT_EQ(t.engine.current_block(), 65536u);
    EXPECT_EQ(t.engine.bytes_acknowledged(), 65535u * 512u);
    EXPECT_EQ(t.sent(), (Bytes{0, 3, 0, 0}));
    EXPECT_EQ(t.ack(0), TftpAction::ReadNext);
    EXPECT_EQ(t.ack(65535), TftpAction::ReadNext);
    EXPECT_EQ(t.polls(3000), ticks_of_silence(TftpAction::SendBlock));
    EXPECT_EQ(t.engine.state(), TftpTransferState::Failed);
  }
}

}  // namespace
}  // namespace zuv
