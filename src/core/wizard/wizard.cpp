#include "core/wizard/wizard.h"

#include "core/common/text.h"
#include "core/http/device_query.h"
#include "core/image/firmware_image.h"
#include "core/recovery/recovery_link.h"
#include "core/session/session.h"
#include "core/tftp/tftp_listener.h"
#include "core/ui/address_entry.h"
#include "core/ui/catalogue.h"
#include "core/ui/dialogs.h"
#include "core/ui/texts.h"
#include "port/system.h"

namespace zuv {

namespace {

constexpr int kUpgradeButton = 1028;
constexpr int kRecoverButton = 1029;
constexpr int kWelcomeText = 1031;
constexpr int kWarningText = 1021;
constexpr int kConfirmText = 1007;

}  // namespace

ProcResult welcome_dialog_proc(DialogHandle dialog, const DialogEvent& event) {
  switch (event.kind) {
    case DialogEventKind::Init:
      win_set_text(dialog, kWelcomeText, texts::kWelcome);
      centre_window(dialog);
      return ProcResult::Handled;
    case DialogEventKind::Command:
      if (event.id == kUpgradeButton || event.id == kRecoverButton) {
        g_session.mode = event.id == kUpgradeButton ? kModeUpgrade : kModeRecovery;
        win_end_dialog(dialog, 1);
      }
      // Command 2, which the cancel key gives, does nothing here: only the
      // close box leaves.
      return ProcResult::Handled;
    case DialogEventKind::Close:
      win_end_dialog(dialog, 0);
      return ProcResult::Handled;
  }
  return ProcResult::NotHandled;
}

namespace {

ProcResult warning_proc(DialogHandle dialog, const DialogEvent& event) {
  switch (event.kind) {
    case DialogEventKind::Init: {
      char title[64];
      format_text(title, sizeof title, "%s Firmware Upgrade", g_session.product_display_name);
      win_set_title(dialog, title);
      win_set_text(dialog, kWarningText, texts::kWarning);
      win_set_focus(dialog, kIdCancel);
      centre_window(dialog);
      return ProcResult::FocusSet;
    }
    case DialogEventKind::Command:
      if (event.id == kIdOk || event.id == kIdCancel) win_end_dialog(dialog, event.id == kIdOk);
      return ProcResult::Handled;
    default:
      return ProcResult::NotHandled;
  }
}

ProcResult confirm_proc(DialogHandle dialog, const DialogEvent& event) {
  switch (event.kind) {
    case DialogEventKind::Init: {
      char title[96];
      format_text(title, sizeof title, "Confirm Upgrade to Ver. %s", image_version_text());
      win_set_title(dialog, title);
      win_set_text(dialog, kConfirmText, texts::kConfirm);
      const DeviceInfo& info = g_session.device_info;
      win_set_text(dialog, 1002, info.serial_number);
      win_set_text(dialog, 1003, info.mac_address);
      win_set_text(dialog, 1004, info.software_version);
      win_set_text(dialog, 1005, info.hardware_version);
      win_set_text(dialog, 1006, info.product_name);
      centre_window(dialog);
      return ProcResult::Handled;
    }
    case DialogEventKind::Command:
      if (event.id == kIdOk || event.id == kIdCancel) win_end_dialog(dialog, event.id == kIdOk);
      return ProcResult::Handled;
    default:
      return ProcResult::NotHandled;
  }
}

int query_admin_page(const char* path) {
  return query_device(g_session.program_instance, g_session.chosen_local_address,
                      kHttpBaseLocalPort, g_session.device_address, kDevicePort, path,
                      g_session.page_buffer, kPageReceiveLimit);
}

// The wizard's own endings: the box (if any), the recovery socket closed, and
// the return that ends the process with status 0.
int end_run(const char* message) {
  if (message) report_failure(message);
  recovery_close();
  return 0;
}

}  // namespace

int run_wizard(ProgramInstance instance) {
  g_session.program_instance = instance;
  init_session();

  if (win_run_modal(instance, kDlgWelcome, welcome_dialog_proc, nullptr) != 1) return 0;

  int result;
  if (g_session.mode == kModeUpgrade) {
    if (win_run_modal(instance, kDlgWarning, warning_proc, nullptr) != 1) return 0;
    result = run_address_dialog();
  } else {
    result = run_recovery_branch();
  }

  if (result == 0 || g_session.device_address == 0) return end_run(nullptr);

  if (g_session.mode == kModeUpgrade) {
    result = query_admin_page("/admin/advanced");
    if (result < 1) return end_run("Upgrade Failed: No Response From ZUV");
  }

  if (win_run_modal(instance, kDlgConfirm, confirm_proc, nullptr) != 1)
    return end_run("Upgrade Failed: User Abort");
  // Written before the listener thread starts, which reads it after the upload.
  copy_text(g_session.version_before_upload, g_session.device_info.software_version);

  bool recovery = g_session.mode == kModeRecovery;
  std::uint16_t port =
      start_tftp_listener(g_session.chosen_local_address, recovery ? kRecoveryGroupText : nullptr);
  // The listener could not join the recovery group and has shown its box; no
  // thread is left that could end the run, so the wizard ends it like its own
  // failures: the recovery socket closed and status 0.
  if (port == 0) return end_run(nullptr);

  if (recovery) {
    send_recovery_command(port);
  } else {
    std::uint32_t a = g_session.chosen_local_address;
    char path[256];
    format_text(path, sizeof path, "/admin/upgrade?tftp://%u.%u.%u.%u:%u%s", a >> 24,
                (a >> 16) & 0xff, (a >> 8) & 0xff, a & 0xff, static_cast<unsigned>(port),
                g_session.transfer_file_name);
    query_admin_page(path);
    sys_sleep_ms(10);
  }

  // The listener thread owns the run from here and ends the process.
  for (;;) sys_sleep_ms(10);
}

}  // namespace zuv
