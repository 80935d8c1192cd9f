#include "core/wizard/wizard.h"

#include "core/common/dotted_quad.h"
#include "core/common/text.h"
#include "core/http/device_query.h"
#include "core/image/firmware_image.h"
#include "core/recovery/recovery_branch.h"
#include "core/recovery/recovery_link.h"
#include "core/session/session.h"
#include "core/tftp/tftp_listener.h"
#include "core/ui/address_entry.h"
#include "core/ui/catalogue.h"
#include "core/ui/dialogs.h"
#include "core/ui/failure.h"
#include "core/ui/texts.h"
#include "core/wizard/startup.h"
#include "port/system.h"

namespace zuv {

namespace {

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

ProcResult welcome_dialog_proc(DialogHandle dialog, const DialogEvent& event) {
  using namespace ids::welcome;
  switch (event.kind) {
    case DialogEventKind::Init:
      win_set_text(dialog, kText, texts::kWelcome);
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
    case DialogEventKind::Close: win_end_dialog(dialog, 0); return ProcResult::Handled;
  }
  return ProcResult::NotHandled;
}

ProcResult warning_dialog_proc(DialogHandle dialog, const DialogEvent& event) {
  switch (event.kind) {
    case DialogEventKind::Init: {
      char title[64];
      format_text(title, sizeof title, "%s Firmware Upgrade", g_session.product_display_name);
      win_set_title(dialog, title);
      win_set_text(dialog, ids::warning::kText, texts::kWarning);
      win_set_focus(dialog, kIdCancel);
      centre_window(dialog);
      return ProcResult::FocusSet;
    }
    case DialogEventKind::Command:
      if (event.id == kIdOk || event.id == kIdCancel) win_end_dialog(dialog, event.id == kIdOk);
      return ProcResult::Handled;
    default: return ProcResult::NotHandled;
  }
}

ProcResult confirm_dialog_proc(DialogHandle dialog, const DialogEvent& event) {
  using namespace ids::confirm;
  switch (event.kind) {
    case DialogEventKind::Init: {
      char title[96];
      format_text(title, sizeof title, "Confirm Upgrade to Ver. %s", image_version_text());
      win_set_title(dialog, title);
      win_set_text(dialog, kText, texts::kConfirm);
      const DeviceInfo& info = g_session.device_info;
      win_set_text(dialog, kSerialNumber, info.serial_number);
      win_set_text(dialog, kMacAddress, info.mac_address);
      win_set_text(dialog, kSoftwareVersion, info.software_version);
      win_set_text(dialog, kHardwareVersion, info.hardware_version);
      win_set_text(dialog, kProductName, info.product_name);
      centre_window(dialog);
      return ProcResult::Handled;
    }
    case DialogEventKind::Command:
      if (event.id == kIdOk || event.id == kIdCancel) win_end_dialog(dialog, event.id == kIdOk);
      return ProcResult::Handled;
    default: return ProcResult::NotHandled;
  }
}

int run_wizard(ProgramInstance instance) {
  g_session.program_instance = instance;
  init_session();

  if (win_run_modal(instance, kDlgWelcome, welcome_dialog_proc, nullptr) != 1) return 0;

  int result;
  if (g_session.mode == kModeUpgrade) {
    if (win_run_modal(instance, kDlgWarning, warning_dialog_proc, nullptr) != 1) return 0;
    result = run_address_dialog();
  } else {
    result = run_recovery_branch();
  }

  if (result == 0 || g_session.device_address == 0) return end_run(nullptr);

  if (g_session.mode == kModeUpgrade) {
    result = query_admin_page("/admin/advanced");
    if (result < 1) return end_run("Upgrade Failed: No Response From ZUV");
  }

  if (win_run_modal(instance, kDlgConfirm, confirm_dialog_proc, nullptr) != 1)
    return end_run(kUserAbort);
  // Written before the listener thread starts, which reads it after the upload.
  copy_text(g_session.version_before_upload, g_session.device_info.software_version);

  bool recovery = g_session.mode == kModeRecovery;
  const DottedQuad group = dotted_quad(kRecoveryGroup);
  std::uint16_t port =
      start_tftp_listener(g_session.chosen_local_address, recovery ? group.text : nullptr);
  // The listener could not join the recovery group and has shown its box; no
  // thread is left that could end the run, so the wizard ends it like its own
  // failures: the recovery socket closed and status 0.
  if (port == 0) return end_run(nullptr);

  if (recovery) {
    send_recovery_command(port);
  } else {
    char path[256];
    format_text(path, sizeof path, "/admin/upgrade?tftp://%s:%u%s",
                dotted_quad(g_session.chosen_local_address).text, static_cast<unsigned>(port),
                g_session.transfer_file_name);
    query_admin_page(path);
    sys_sleep_ms(10);
  }

  // The listener thread owns the run from here and ends the process.
  for (;;) sys_sleep_ms(10);
}

}  // namespace zuv
