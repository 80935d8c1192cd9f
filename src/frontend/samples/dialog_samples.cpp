#include "frontend/samples/dialog_samples.h"

#include "core/common/text.h"
#include "core/http/device_query.h"
#include "core/image/firmware_image.h"
#include "core/recovery/recovery_link.h"
#include "core/session/session.h"
#include "core/ui/address_entry.h"
#include "core/ui/catalogue.h"
#include "core/ui/dialogs.h"

namespace zuv::samples {

namespace {

constexpr const char* kDeviceAddress = "192.168.1.20";

// Texts that the wizard's own procedures set (they are not reachable from
// here); the shared procedures run as they are.
constexpr const char* kWelcome =
    "Welcome to the Kelvro Firmware Upgrade Utility!\r\n\r\nTo begin, select the [Upgrade "
    "Firmware]\r\noption if you would like upgrade the fimrware\r\non a normal ZUV "
    "unit.\r\n\r\nIf your ZUV has a corrupted image and the\r\nStatus LED is blinking "
    "irratically, select\r\nthe [Recover Firmware] option and follow the\r\non-screen "
    "instructions.";
constexpr const char* kWarning =
    "WARNING: Forcing a firmware upgrade on your ZUV\r\nwithout prior approval from your "
    "service provider or\r\nnetwork administrator may cause interruption to your\r\nservice.  "
    "If your ZUV is managed by a service\r\nprovider who retains administrative control of "
    "the\r\ndevice, please contact the service provider for\r\nauthorization before "
    "proceeding.  In such cases, the\r\nmost current, approved for service firmware "
    "is\r\nautomatically provided by your service provider without\r\nany onus on the end "
    "user to upgrade manually.";
constexpr const char* kConfirm =
    "The following information was extracted\r\nfrom your ZUV. Please click \"Upgrade\"\r\nif "
    "you would like to proceed. If you would\r\nlike to quit click \"Cancel\".";
constexpr const char* kWaiting =
    "Firmware upload will begin when the ZUV is idle, where the ZUV will request to download "
    "the firmware from this PC using TFTP at the first available UDP port starting at port "
    "number 69.\r\n\r\nIf firmware download does not start, please check that you have done "
    "the following: a) Hangup properly all the phones attached to the ZUV, b) Disable any "
    "firewall software (such as Internet Connection Firewall) on this PC, and c) Make sure that "
    "this PC and the ZUV are on the same LAN subnet; it will not work for example if this PC is "
    "behind a router while the ZUV is in front of it.";
constexpr const char* kSuccess =
    "Your ZUV has been successfully\r\nupgraded to the version shown\r\nbelow.";

ProcResult fill_proc(DialogHandle d, const DialogEvent& e) {
  if (e.kind != DialogEventKind::Init) return ProcResult::NotHandled;
  char title[128];
  switch (*static_cast<const int*>(e.param)) {
    case kDlgWelcome:
      win_set_text(d, 1031, kWelcome);
      break;
    case kDlgWarning:
      format_text(title, sizeof title, "%s Firmware Upgrade", g_session.product_display_name);
      win_set_title(d, title);
      win_set_text(d, 1021, kWarning);
      win_set_focus(d, kIdCancel);
      break;
    case kDlgConfirm:
      format_text(title, sizeof title, "Confirm Upgrade to Ver. %s", image_version_text());
      win_set_title(d, title);
      win_set_text(d, 1007, kConfirm);
      win_set_text(d, 1002, "ZUV41A0012345");
      win_set_text(d, 1003, "00:1A:2B:3C:4D:5E");
      win_set_text(d, 1004, "4.1.2.5");
      win_set_text(d, 1005, "2.0.1");
      win_set_text(d, 1006, "ZUV-4100");
      break;
    case kDlgWaiting:
      win_set_text(d, 1032, kWaiting);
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
      win_set_text(d, 1007, kSuccess);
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
