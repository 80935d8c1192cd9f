#include "core/common/text.h"
#include "core/image/firmware_image.h"
#include "core/recovery/recovery_link.h"
#include "core/recovery/recovery_packets.h"
#include "core/session/session.h"
#include "core/ui/address_entry.h"
#include "core/ui/catalogue.h"
#include "core/ui/dialogs.h"

namespace zuv {

namespace {

constexpr int kSerialField = 1027;
constexpr int kHelpText = 1030;
constexpr int kHeadingText = 1031;
constexpr int kVersionText = 1032;

constexpr const char* kHeading =
    "You can use this utility to recover a ZUV unit\r\nwith a corrupted firmware image to:";

constexpr const char* kPhoneHelp =
    "Before proceeding, please confirm that the IP\r\nPhone screen is showing the "
    "message:\r\n\"S.O.S. Phone In Recovery Mode\"\r\nOtherwise, restart this utility and "
    "select the\r\n[Upgrade Firmware] option. To continue, you must\r\nprovide the serial "
    "number of the ZUV unit.\r\nThe serial number is printed on the bar code\r\nlabel located "
    "at the back cover of the unit.\r\nPlease also make sure that the ZUV is in the\r\nsame "
    "subnet as this PC.\r\n";

constexpr const char* kAdapterHelp =
    "Before proceeding, please confirm that the ZUV's\r\nStatus LED is blinking repeatedly "
    "with the pattern:\r\nshort-short-short-long-long-short-short-short.\r\nOtherwise, restart "
    "this utility and select the\r\n[Upgrade Firmware] option. To continue, you must\r\nprovide "
    "the serial number of the ZUV unit.\r\nThe serial number is printed on the bar "
    "code\r\nlabel located at the back cover of the unit.\r\nPlease also make sure that the "
    "ZUV is in the\r\nsame subnet as this PC.\r\n";

}  // namespace

ProcResult serial_dialog_proc(DialogHandle dialog, const DialogEvent& event) {
  switch (event.kind) {
    case DialogEventKind::Init: {
      fill_local_address_chooser(dialog);
      win_set_text(dialog, kHeadingText, kHeading);
      char version[64];
      format_text(version, sizeof version, "Version %s", image_version_text());
      win_set_text(dialog, kVersionText, version);
      win_set_text(dialog, kHelpText, g_session.phone_family != 0 ? kPhoneHelp : kAdapterHelp);
      win_set_focus(dialog, kSerialField);
      centre_window(dialog);
      return ProcResult::FocusSet;
    }
    case DialogEventKind::Command:
      if (event.id == kIdOk) {
        make_transfer_file_name();
        win_get_text(dialog, kSerialField, g_session.typed_serial,
                     static_cast<int>(sizeof g_session.typed_serial));
        copy_text(g_session.device_label, g_session.typed_serial);
        read_local_address_choice(dialog);
        win_end_dialog(dialog, 1);
      } else if (event.id == kIdCancel) {
        win_end_dialog(dialog, 0);
      }
      return ProcResult::Handled;
    default:
      return ProcResult::NotHandled;
  }
}

void discovery_timer_tick(DialogHandle dialog, int /*timer_id*/) {
  // 1, 2, ..., 100, 0, 1, ...: 101 positions a lap.
  if (++g_session.discovery_progress > 100) g_session.discovery_progress = 0;
  set_progress_position(dialog, g_session.discovery_progress);
}

int run_discovery(void* dialog_arg) {
  auto dialog = static_cast<DialogHandle>(dialog_arg);
  RecoveryPacket request;
  build_discovery_request(g_session.typed_serial, &request);
  win_start_timer(dialog, kDiscoveryTimerId, kDiscoveryTimerPeriodMs, discovery_timer_tick);
  int found = recovery_exchange(0, &request, &g_session.recovery_reply,
                                g_session.chosen_local_address);
  win_stop_timer(dialog, kDiscoveryTimerId);
  // Command 1 ends the modal dialog with 1; command 2 ends the run with
  // "Recovery Failed: Cannot find the specified device!".
  win_send_command(dialog, found ? kIdOk : kIdCancel);
  return found;
}

int run_recovery_branch() {
  set_discovery_worker(run_discovery);
  if (win_run_modal(g_session.program_instance, kDlgSerial, serial_dialog_proc, nullptr) != 1)
    return 0;

  ConnectingDialogParam param{1};
  if (win_run_modal(g_session.program_instance, kDlgConnecting, connecting_dialog_proc,
                    &param) != 1) {
    recovery_close();
    return 0;
  }
  read_recovery_reply(g_session.recovery_reply, &g_session.device_info,
                      &g_session.device_address);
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
