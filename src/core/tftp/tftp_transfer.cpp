// The transfer of the image as a state machine: what each datagram and each
// elapsed poll asks for.
#include "core/tftp/tftp_transfer.h"

#include "core/ui/trace.h"

namespace zuv {

TftpAction TftpTransfer::start(const unsigned char* image, std::uint32_t image_size,
                               std::uint32_t client_address, std::uint16_t client_port,
                               bool offer_options) {
  *this = TftpTransfer{};
  image_ = image;
  image_size_ = image_size;
  block_count_ = image_size / kTftpBlockSize + 1;
  last_block_length_ = image_size % kTftpBlockSize;
  client_address_ = client_address;
  client_port_ = client_port;
  trace("++++size %u, %u, %u\n", static_cast<unsigned>(image_size_),
        static_cast<unsigned>(last_block_length_), static_cast<unsigned>(block_count_));
  if (offer_options) return TftpAction::SendOack;
  return acknowledged();  // straight to block 1, which every image has
}

// The block in flight (or the OACK, block 0) was acknowledged: the next
// block goes out at once, or the transfer is over.
TftpAction TftpTransfer::acknowledged() {
  ++current_block_;
  bytes_acknowledged_ += current_block_length_;
  polls_ = 0;
  ticks_ = 0;
  if (current_block_ > block_count_) {
    trace("All blocks ack'd\n");
    state_ = TftpTransferState::Done;
    return TftpAction::Done;
  }
  current_block_length_ = current_block_ == block_count_ ? last_block_length_ : kTftpBlockSize;
  data_ = current_block_ == 1 ? image_ : data_ + kTftpBlockSize;
  state_ = TftpTransferState::Sending;
  trace("Send block %u (%u)\n", static_cast<unsigned>(current_block_),
        static_cast<unsigned>(current_block_length_));
  return TftpAction::SendBlock;
}

TftpAction TftpTransfer::datagram_arrived(const unsigned char* bytes, int length,
                                          std::uint32_t source_address, std::uint16_t source_port) {
  if (state_ == TftpTransferState::Done || state_ == TftpTransferState::Failed)
    return TftpAction::Nothing;
  switch (judge_reply(bytes, length, source_address, source_port, client_address_, client_port_,
                      current_block_)) {
    case SessionVerdict::UnknownSource:
      trace("Unknown source request in session: %x:%u", source_address,
            static_cast<unsigned>(source_port));
      return TftpAction::Nothing;
    case SessionVerdict::NotAck:
      // A repeated read request, an error, a datagram too short to be an
      // acknowledgement: a poll like silence.
      return TftpAction::Nothing;
    case SessionVerdict::StaleAck:
      return TftpAction::ReadNext;  // a duplicate or late acknowledgement
    case SessionVerdict::Ack: return acknowledged();
  }
  return TftpAction::Nothing;
}

TftpAction TftpTransfer::poll_elapsed() {
  if (state_ == TftpTransferState::Done || state_ == TftpTransferState::Failed)
    return TftpAction::Nothing;
  if (++polls_ < kTftpPollsPerTick) return TftpAction::Nothing;
  // A tick. Only a matching acknowledgement resets the count of ticks, so
  // 29 sends again follow it and the 30th tick ends the transfer.
  if (++ticks_ >= kTftpTicksToFail) {
    trace("Timeout for ack; upgrade failed\n");
    state_ = TftpTransferState::Failed;
    return TftpAction::Fail;
  }
  polls_ = 0;
  if (state_ == TftpTransferState::OackSent) {
    trace("ReSend option ack\n");
    return TftpAction::SendOack;
  }
  trace("ReSend block %u\n", static_cast<unsigned>(current_block_));
  return TftpAction::SendBlock;
}

int TftpTransfer::encode(TftpPacket packet) const {
  if (state_ == TftpTransferState::OackSent) return encode_oack(packet, image_size_);
  return encode_data(packet, data_, current_block_length_, current_block_);
}

}  // namespace zuv
