// The transfer of the image to the accepted client as a state machine
// without a socket, a clock or a dialog: it is told that a datagram arrived
// or that a poll elapsed, and answers with the action to take. The upload
// session runs the loop around it (the socket, the clock, the dialog).
//
// Lock-step, one block in flight: the option acknowledgement first (when the
// read request carried options) or block 1 at once, then each block after
// the acknowledgement of the one before. 512-byte blocks; the last one is
// shorter, and empty when the size is a multiple of 512. A tick is 100 polls
// without a matching acknowledgement; each tick sends the OACK or the block in
// flight again, and the 30th ends the transfer as failed.
#pragma once

#include <cstdint>

#include "core/tftp/tftp_packets.h"

namespace zuv {

inline constexpr int kTftpPollsPerTick = 100;
inline constexpr int kTftpTicksToFail = 30;

enum class TftpTransferState : std::uint8_t {
  OackSent,  // the option acknowledgement waits for ACK 0
  Sending,   // block current_block() waits for its acknowledgement
  Done,      // the last block was acknowledged
  Failed,    // no matching acknowledgement for 30 ticks
};

enum class TftpAction : std::uint8_t {
  Nothing,    // wait for the next datagram or the end of the poll
  ReadNext,   // a duplicate or late acknowledgement: read the next datagram at
              // once, without waiting and without a poll
  SendOack,   // send the option acknowledgement (encode)
  SendBlock,  // send block current_block() (encode)
  Done,       // the last block was acknowledged: the transfer succeeded
  Fail,       // the transfer failed
};

// SendBlock and Done from start() or datagram_arrived() follow an
// acknowledgement (of the OACK or of a block, or, at the start without
// options, of nothing yet): current_block() and bytes_acknowledged() have
// moved on. SendOack and SendBlock from poll_elapsed() repeat what is in
// flight. Once done or failed, both entry points answer Nothing. The traces
// of the transfer are made here, as it decides.
class TftpTransfer {
 public:
  // Starts serving the image (image_size bytes from image, which stay in
  // place until the transfer ends) to client_address:client_port, the source
  // of the read request. With offer_options it opens with the option
  // acknowledgement, else with block 1.
  TftpAction start(const unsigned char* image, std::uint32_t image_size,
                   std::uint32_t client_address, std::uint16_t client_port, bool offer_options);

  // A datagram of `length` bytes (1 or more) arrived from
  // source_address:source_port.
  TftpAction datagram_arrived(const unsigned char* bytes, int length, std::uint32_t source_address,
                              std::uint16_t source_port);

  // A poll of 1 ms passed without a matching acknowledgement.
  TftpAction poll_elapsed();

  // After SendOack or SendBlock: builds the packet in flight in packet, the
  // option acknowledgement while it waits for ACK 0, else DATA of the
  // current block. Returns its length.
  int encode(TftpPacket packet) const;

  TftpTransferState state() const { return state_; }
  // 0 while the OACK is in flight, then the block in flight (1 to
  // block_count()), and block_count() + 1 once the last one is acknowledged.
  std::uint32_t current_block() const { return current_block_; }
  std::uint32_t current_block_length() const { return current_block_length_; }
  std::uint32_t bytes_acknowledged() const { return bytes_acknowledged_; }
  std::uint32_t image_size() const { return image_size_; }
  // image_size / 512 + 1: a size that is a multiple of 512 ends with an
  // empty block.
  std::uint32_t block_count() const { return block_count_; }
  std::uint32_t last_block_length() const { return last_block_length_; }

 private:
  TftpAction acknowledged();

  const unsigned char* image_ = nullptr;
  const unsigned char* data_ = nullptr;  // the block in flight
  std::uint32_t image_size_ = 0;
  std::uint32_t block_count_ = 0;
  std::uint32_t last_block_length_ = 0;
  std::uint32_t current_block_ = 0;
  std::uint32_t current_block_length_ = 0;
  std::uint32_t bytes_acknowledged_ = 0;
  std::uint32_t client_address_ = 0;
  std::uint16_t client_port_ = 0;
  int polls_ = 0;
  int ticks_ = 0;
  TftpTransferState state_ = TftpTransferState::OackSent;
};

}  // namespace zuv
