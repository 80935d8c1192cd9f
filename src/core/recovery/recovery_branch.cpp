/*
 * Runs the recovery branch of the wizard. The serial dialog stores the serial number, device
 * label, transfer file name and local address in g_session. The connecting dialog then runs
 * run_discovery, which multicasts the discovery request while a timer moves the bar, and posts OK
 * or Cancel depending on whether a reply came. On success the stored reply is decoded into
 * device_info and device_address. send_recovery_command later reuses the typed serial, transfer
 * file name and chosen address, so it depends on this branch having run first.
 */
#include "core/recovery/recovery_branch.h"

#include "core/common/text.h"
#include "core/recovery/recovery_link.h"
#include "core/recovery/recovery_packets.h"
#include "core/session/session.h"
#include "core/ui/address_entry.h"
#include "core/ui/catalogue.h"
#include "core/ui/dialogs.h"
#include "core/ui/texts.h"

namespace zuv {

ProcResult serial_dialog_proc(DialogHandle dialog, const DialogEvent& event) {
  using namespace ids::serial;
  switch (event.kind) {
    case DialogEventKind::Init: {
      fill_local_address_chooser(dialog);
      win_set_text(dialog, kHeading, texts::kRecoveryHeading);
      show_image_version(dialog, kVersion);
      win_set_text(
          dialog, kHelp,
          g_session.phone_family != 0 ? texts::kRecoveryHelpPhone : texts::kRecoveryHelpAdapter);
      win_set_focus(dialog, kSerialField);
      centre_window(dialog);
      return ProcResult::FocusSet;
    }
    case DialogEventKind::Command:
      if (event.id == kIdOk) {
        // The transfer file name is made here so that send_recovery_command can name it in the
        // upgrade command later.
        make_transfer_file_name();
        // typed_serial holds 19 characters plus the NUL, which matches the 19 characters the
        // packet's serial field carries.
        win_get_text(dialog, kSerialField, g_session.typed_serial,
                     static_cast<int>(sizeof g_session.typed_serial));
        copy_text(g_session.device_label, g_session.typed_serial);
        read_local_address_choice(dialog);
        win_end_dialog(dialog, 1);
      } else if (event.id == kIdCancel) {
        win_end_dialog(dialog, 0);
      }
      return ProcResult::Handled;
    default: return ProcResult::NotHandled;
  }
}

// Example: at 100 the increment gives 101, which is above the maximum, so the position goes back
// to 0.
void discovery_timer_tick(DialogHandle dialog, int /*timer_id*/) {
  // 1, 2, ..., 100, 0, 1, ...: 101 positions a lap.
  if (++g_session.discovery_progress > kConnectingBarMax) g_session.discovery_progress = 0;
  set_progress_position(dialog, g_session.discovery_progress);
}

int run_discovery(void* dialog_arg) {
  auto dialog = static_cast<DialogHandle>(dialog_arg);
  RecoveryPacket request;
  build_discovery_request(g_session.typed_serial, &request);
  // The exchange blocks for up to 5 sends × 5 tries × 500 ms = 12.5 s. The timer keeps the bar
  // moving only while the exchange runs.
  win_start_timer(dialog, kDiscoveryTimerId, kDiscoveryTimerPeriodMs, discovery_timer_tick);
  int found =
      recovery_exchange(0, &request, &g_session.recovery_reply, g_session.chosen_local_address);
  win_stop_timer(dialog, kDiscoveryTimerId);
  // Command 1 ends the modal dialog with 1; command 2 ends the run with
  // "Recovery Failed: Cannot find the specified device!".
  win_send_command(dialog, found ? kIdOk : kIdCancel);
  return found;
}

int run_recovery_branch() {
  if (win_run_modal(g_session.program_instance, kDlgSerial, serial_dialog_proc, nullptr) != 1)
    return 0;

  ConnectingDialogParam param{run_discovery};
  if (win_run_modal(g_session.program_instance, kDlgConnecting, connecting_dialog_proc, &param) !=
      1) {
    // Discovery may have opened the recovery socket; it is closed when the connecting dialog does
    // not end with 1.
    recovery_close();
    return 0;
  }
  // Decodes the reply that run_discovery's exchange left in g_session.recovery_reply.
  read_recovery_reply(g_session.recovery_reply, &g_session.device_info, &g_session.device_address);
  return 1;
}

void send_recovery_command(std::uint16_t listener_port) {
  RecoveryPacket command;
  build_upgrade_command(g_session.typed_serial, listener_port, g_session.transfer_file_name,
                        &command);
  // Sent and listened for up to five times; the answer is not used.
  recovery_exchange(0, &command, &g_session.recovery_reply, g_session.chosen_local_address);
}

}  // namespace zuv
