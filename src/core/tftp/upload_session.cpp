// The upload session: serves the image to the accepted client in lock-step
// 512-byte blocks after an option acknowledgement, waits for the device to
// write it and restart, verifies the device and ends the run.
#include <cstdlib>
#include <cstring>

#include "core/common/text.h"
#include "core/session/session.h"
#include "core/tftp/tftp_listener.h"
#include "core/tftp/tftp_session.h"
#include "core/tftp/verification.h"
#include "core/ui/catalogue.h"
#include "core/ui/dialogs.h"
#include "core/ui/failure.h"
#include "core/ui/trace.h"
#include "core/ui/upload_title.h"
#include "port/system.h"

namespace zuv {

namespace {

// Runs the transfer; true when the last block was acknowledged.
bool transfer(TftpSession& s, bool offer_options) {
  DialogHandle dialog = win_create_modeless(g_session.program_instance, kDlgUpload,
                                            cancel_only_dialog_proc, nullptr);
  g_session.upload_dialog = dialog;
  win_show(dialog);
  // The bar's bounds are 16 bits; the build refuses images with more blocks.
  set_progress_range(dialog, static_cast<std::uint16_t>(s.block_count > 0xffffu ? 0xffffu
                                                                                  : s.block_count));
  net_set_nonblocking(s.socket);

  const std::uint32_t destination =
      s.destination_override != 0 ? s.destination_override : s.client_address;
  const std::uint16_t port = s.client_port;
  const unsigned char* data = nullptr;
  UploadTitle title(g_session.device_label, s.image_size);

  int polls = 0;
  int ticks = 0;
  bool pumped_this_poll = false;
  PollClock poll;

  // The block in flight (or the OACK, block 0) was acknowledged: the next
  // block goes out at once. True when that was the last block.
  auto advance = [&]() -> bool {
    ++s.current_block;
    s.bytes_acknowledged += s.current_block_length;
    polls = 0;
    ticks = 0;
    poll.start();
    set_progress_position(dialog, static_cast<int>(s.current_block));
    win_set_title(dialog, title.with(s.bytes_acknowledged));
    if (s.current_block > s.block_count) {
      trace("All blocks ack'd\n");
      net_close(s.socket);
      return true;
    }
    s.current_block_length =
        s.current_block == s.block_count ? s.last_block_length : kTftpBlockSize;
    data = s.current_block == 1 ? g_session.image.bytes : data + kTftpBlockSize;
    send_data_block(s.socket, s.packet, data, s.current_block_length, s.current_block,
                    destination, port);
    trace("Send block %u (%u)\n", static_cast<unsigned>(s.current_block),
          static_cast<unsigned>(s.current_block_length));
    return false;
  };

  if (offer_options) {
    send_oack(s.socket, s.packet, destination, port, s.image_size);
    poll.start();
  } else {
    advance();  // straight to block 1, which every image has
  }

  for (;;) {
    std::uint32_t source_address = 0;
    std::uint16_t source_port = 0;
    int length = receive_datagram(s.socket, s.packet, &source_address, &source_port);
    if (length > 0) {
      switch (judge_reply(s.packet, length, source_address, source_port, s.client_address,
                          s.client_port, s.current_block)) {
        case SessionVerdict::UnknownSource:
          trace("Unknown source request in session: %x:%u", source_address,
                static_cast<unsigned>(source_port));
          break;
        case SessionVerdict::NotAck:
          // A repeated read request, an error, a datagram too short to be an
          // acknowledgement: a poll like silence.
          break;
        case SessionVerdict::StaleAck:
          continue;  // a duplicate or late acknowledgement: no poll, no delay
        case SessionVerdict::Ack:
          if (advance()) return true;
          continue;
      }
    } else if (!pumped_this_poll) {
      pump_dialog_messages(dialog, true);
      pumped_this_poll = true;
    }

    // Poll step: wait for a datagram or the rest of this poll's millisecond.
    if (!poll.wait(s.socket)) continue;
    pumped_this_poll = false;
    if (++polls < kTftpPollsPerTick) continue;
    ++ticks;
    if (ticks >= kTftpTicksToFail) {
      trace("Timeout for ack; upgrade failed\n");
      net_close(s.socket);
      return false;
    }
    if (s.current_block == 0) {
      trace("ReSend option ack\n");
      send_oack(s.socket, s.packet, destination, port, s.image_size);
    } else {
      trace("ReSend block %u\n", static_cast<unsigned>(s.current_block));
      send_data_block(s.socket, s.packet, data, s.current_block_length, s.current_block,
                      destination, port);
    }
    polls = 0;
  }
}

void completion_wait(DialogHandle dialog) {
  set_progress_range(dialog, static_cast<std::uint16_t>(kCompletionTicks));
  set_progress_position(dialog, 0);
  char title[128];
  format_text(title, sizeof title, "Updating Firmware to ZUV@%s", g_session.device_label);
  win_set_title(dialog, title);
  const std::uint32_t start = sys_clock_ms() >> 5;
  for (;;) {
    std::uint32_t now = sys_clock_ms() >> 5;
    if (now < start) now += 1u << 27;  // the millisecond clock wrapped
    set_progress_position(dialog, static_cast<int>(now - start));
    pump_dialog_messages(dialog, false);
    if (now >= start + kCompletionTicks) return;
    sys_sleep_ms(32);
  }
}

}  // namespace

void run_upload_session(NetSocket socket, std::uint32_t destination_override,
                        std::uint32_t local_address, std::uint16_t listener_port,
                        std::uint32_t client_address, std::uint16_t client_port,
                        const char* file_name, bool offer_options) {
  auto* s = static_cast<TftpSession*>(std::calloc(1, sizeof(TftpSession)));
  if (!s) fail_and_exit("Upgrade Failed: Can't malloc for TFTP session");
  s->socket = socket;
  s->local_address = local_address;
  s->client_address = client_address;
  s->client_port = client_port;
  s->listener_port = listener_port;
  s->destination_override = destination_override;
  copy_text(s->file_name, file_name ? file_name : "");
  s->current_block = 0;
  s->bytes_acknowledged = 0;
  s->current_block_length = 0;
  s->image_size = g_session.image.size;
  s->block_count = s->image_size / kTftpBlockSize + 1;
  s->last_block_length = s->image_size % kTftpBlockSize;
  trace("++++size %u, %u, %u\n", static_cast<unsigned>(s->image_size),
        static_cast<unsigned>(s->last_block_length), static_cast<unsigned>(s->block_count));

  bool succeeded = transfer(*s, offer_options);
  completion_wait(g_session.upload_dialog);
  win_destroy(g_session.upload_dialog);

  if (!succeeded) {
    report_failure("Upgrade Failed: Firmware Upload Incomplete");
  } else {
    verify_upgrade(s->local_address, s->client_address);
  }
  std::free(s);
  sys_exit_process(0);
}

}  // namespace zuv
