// The upload session: runs the transfer under the upload dialog, waits for
// the device to write the image and restart, verifies the device and ends
// the run.
#include "core/tftp/upload_session.h"

#include <new>

#include "core/common/text.h"
#include "core/session/session.h"
#include "core/tftp/tftp_packets.h"
#include "core/tftp/tftp_poll.h"
#include "core/tftp/tftp_transfer.h"
#include "core/tftp/verification.h"
#include "core/ui/catalogue.h"
#include "core/ui/dialogs.h"
#include "core/ui/failure.h"
#include "core/ui/trace.h"
#include "core/ui/upload_title.h"
#include "port/system.h"

namespace zuv {

namespace {

constexpr std::uint32_t kCompletionTicks = 1562;  // of 32 ms each

// One record per run, zero-filled when the listener accepts a read request.
struct TftpSession {
  char file_name[128];  // of the accepted read request; not consulted
  unsigned char packet[kTftpPacketSize];
  std::uint32_t local_address;
  std::uint32_t destination_override;
  std::uint16_t listener_port;  // not consulted
  NetSocket socket;
  TftpTransfer transfer;  // the client's address and port, the blocks, the polls
};

// The loop around the transfer: receives datagrams into the packet buffer,
// keeps the 1 ms polls, sends what the transfer asks for, and shows its
// progress in the upload dialog. True when the last block was acknowledged.
bool transfer(TftpSession& s, std::uint32_t client_address, std::uint16_t client_port,
              bool offer_options) {
  DialogHandle dialog =
      win_create_modeless(g_session.program_instance, kDlgUpload, cancel_only_dialog_proc, nullptr);
  g_session.upload_dialog = dialog;
  win_show(dialog);
  TftpTransfer& t = s.transfer;
  const TftpAction first = t.start(g_session.image.bytes, g_session.image.size, client_address,
                                   client_port, offer_options);
  // The bar's bounds are 16 bits; the build refuses images with more blocks.
  set_progress_range(
      dialog, static_cast<std::uint16_t>(t.block_count() > 0xffffu ? 0xffffu : t.block_count()));
  net_set_nonblocking(s.socket);

  const std::uint32_t destination =
      s.destination_override != 0 ? s.destination_override : client_address;
  UploadTitle title(g_session.device_label, t.image_size());
  bool pumped_this_poll = false;
  PollClock poll;

  auto send = [&] {
    net_send_to(s.socket, s.packet, t.encode(s.packet), destination, client_port);
  };
  // After an acknowledgement (or at the start without options): the polls
  // begin again, the bar and the title show the progress, and the next block
  // goes out at once. True when that was the last block.
  auto moved_on = [&](TftpAction action) -> bool {
    poll.start();
    set_progress_position(dialog, static_cast<int>(t.current_block()));
    win_set_title(dialog, title.with(t.bytes_acknowledged()));
    if (action == TftpAction::Done) {
      net_close(s.socket);
      return true;
    }
    send();
    return false;
  };

  if (first == TftpAction::SendOack) {
    send();
    poll.start();
  } else {
    moved_on(first);  // block 1, which every image has
  }

  for (;;) {
    std::uint32_t source_address = 0;
    std::uint16_t source_port = 0;
    int length = receive_datagram(s.socket, s.packet, &source_address, &source_port);
    if (length > 0) {
      const TftpAction action = t.datagram_arrived(s.packet, length, source_address, source_port);
      if (action == TftpAction::ReadNext) continue;  // no poll, no delay
      if (action == TftpAction::SendBlock || action == TftpAction::Done) {
        if (moved_on(action)) return true;
        continue;
      }
    } else if (!pumped_this_poll) {
      pump_dialog_messages(dialog, true);
      pumped_this_poll = true;
    }

    // Poll step: wait for a datagram or the rest of this poll's millisecond.
    if (!poll.wait(s.socket)) continue;
    pumped_this_poll = false;
    switch (t.poll_elapsed()) {
      case TftpAction::Fail: net_close(s.socket); return false;
      case TftpAction::SendOack:
      case TftpAction::SendBlock: send(); break;
      default: break;
    }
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
  auto* s = new (std::nothrow) TftpSession();
  if (!s) fail_and_exit("Upgrade Failed: Can't malloc for TFTP session");
  s->socket = socket;
  s->local_address = local_address;
  s->listener_port = listener_port;
  s->destination_override = destination_override;
  copy_text(s->file_name, file_name ? file_name : "");

  bool succeeded = transfer(*s, client_address, client_port, offer_options);
  completion_wait(g_session.upload_dialog);
  win_destroy(g_session.upload_dialog);

  if (!succeeded) {
    report_failure("Upgrade Failed: Firmware Upload Incomplete");
  } else {
    verify_upgrade(s->local_address, client_address);
  }
  delete s;
  sys_exit_process(0);
}

}  // namespace zuv
