#include "frontend/samples/dialog_samples.h"

#include "core/common/text.h"
#include "core/http/device_query.h"
#include "core/image/firmware_image.h"
#include "core/recovery/recovery_link.h"
#include "core/session/session.h"
#include "core/ui/address_entry.h"
#include "core/ui/catalogue.h"
#include "core/ui/dialogs.h"
#include "core/ui/texts.h"

namespace zuv::samples {

namespace {

constexpr const char* kDeviceAddress = "192.168.1.20";

ProcResult fill_proc(DialogHandle d, const DialogEvent& e) {
  if (e.kind != DialogEventKind::Init) return ProcResult::NotHandled;
  char title[128];
  switch (*static_cast<const int*>(e.param)) {
    case kDlgWelcome:
      win_set_text(d, 1031, texts::kWelcome);
      break;
    case kDlgWarning:
      format_text(title, sizeof title, "%s Firmware Upgrade", g_session.product_display_name);
      win_set_title(d, title);
      win_set_text(d, 1021, texts::kWarning);
      win_set_focus(d, kIdCancel);
      break;
    case kDlgConfirm:
      format_text(title, sizeof title, "Confirm Upgrade to Ver. %s", image_version_text());
      win_set_title(d, title);
      win_set_text(d, 1007, texts::kConfirm);
      win_set_text(d, 1002, "ZUV41A0012345");
      win_set_text(d, 1003, "00:1A:2B:3C:4D:5E");
      win_set_text(d, 1004, "4.1.2.5");
      win_set_text(d, 1005, "2.0.1");
      win_set_text(d, 1006, "ZUV-4100");
      break;
    case kDlgWaiting:
      win_set_text(d, 1032, texts::kWaiting);
      set_progress_range(d, 1000);
      set_progress_position(d, 420);
      break;
    case kDlgUpload:
      win_set_title(d, "Uploading Firmware to ZUV@192.168.1.20 524288/1048699 Bytes");
      set_progress_range(d, 2049);
      set_progress_position(d, 1024);
      break;
    case kDlgSuccess:
      win_set_title(d, "ZUV@192.168.1.20 Upgrade Successful!");
      win_set_text(d, 1007, texts::kSuccess);
      win_set_text(d, 1004, "4.1.2.7-sample");
      break;
    default:
      break;
  }
  centre_window(d);
  // As the warning's own procedure: the focus it set stays.
  return *static_cast<const int*>(e.param) == kDlgWarning ? ProcResult::FocusSet
                                                          : ProcResult::Handled;
}

constexpr Sample kSamples[] = {
    {kDlgWelcome, "welcome"},   {kDlgWarning, "warning"},        {kDlgAddress, "address"},
    {kDlgAddressPhone, "address-phone"}, {kDlgSerial, "serial"}, {kDlgConnecting, "connecting"},
    {kDlgPassword, "password"}, {kDlgConfirm, "confirm"},        {kDlgWaiting, "waiting"},
    {kDlgUpload, "upload"},     {kDlgSuccess, "success"},
};

}  // namespace

std::span<const Sample> dialog_samples() { return kSamples; }

void prepare_session() {
  init_session();
  copy_text(g_session.device_label, kDeviceAddress);
}

DialogHandle open_sample(int id) {
  DialogHandle d = nullptr;
  int param = id;  // read by fill_proc at its Init only
  switch (id) {
    case kDlgAddress:
    case kDlgAddressPhone: {
      // The help text follows the product family, read at the opening only.
      const int family = g_session.phone_family;
      g_session.phone_family = id == kDlgAddressPhone ? 1 : 0;
      d = win_create_modeless(g_session.program_instance, id, address_dialog_proc, nullptr);
      g_session.phone_family = family;
      win_set_text(d, 1000, kDeviceAddress);
      break;
    }
    case kDlgSerial:
      d = win_create_modeless(g_session.program_instance, id, serial_dialog_proc, nullptr);
      win_set_text(d, 1027, "ZUV41A0012345");
      break;
    case kDlgConnecting:
      d = win_create_modeless(g_session.program_instance, id, connecting_dialog_proc, nullptr);
      set_progress_position(d, 37);
      break;
    case kDlgPassword:
      d = win_create_modeless(g_session.program_instance, id, password_dialog_proc, nullptr);
      win_set_text(d, 1005, "secret");
      break;
    default:
      d = win_create_modeless(g_session.program_instance, id, fill_proc, &param);
      break;
  }
  win_show(d);
  return d;
}

}  // namespace zuv::samples
