#include "frontend/samples/dialog_samples.h"

#include "core/common/text.h"
#include "core/http/device_query.h"
#include "core/image/firmware_image.h"
#include "core/recovery/recovery_branch.h"
#include "core/session/session.h"
#include "core/tftp/verification.h"
#include "core/ui/address_entry.h"
#include "core/ui/catalogue.h"
#include "core/ui/dialogs.h"
#include "core/ui/upload_title.h"
#include "core/wizard/startup.h"
#include "core/wizard/wizard.h"

namespace zuv::samples {

namespace {

// What a user typed, and what the device reported before the upgrade.
constexpr const char* kDeviceAddress = "192.168.1.20";
constexpr const char* kSerialNumber = "ZUV41A0012345";
constexpr const char* kPassword = "secret";

void fill_device_before_upgrade(DeviceInfo* info) {
  copy_text(info->serial_number, kSerialNumber);
  copy_text(info->mac_address, "00:1A:2B:3C:4D:5E");
  copy_text(info->software_version, "4.1.2.5");
  copy_text(info->hardware_version, "2.0.1");
  copy_text(info->product_name, "ZUV-4100");
}

// How far the bars of the progress dialogs have come: the connecting dialog's
// bar of 100, the waiting dialog's of 1000, and the upload halfway through the
// sample image's 2,049 blocks of 512 bytes.
constexpr int kConnectingPosition = 37;
constexpr int kWaitingPosition = 420;
constexpr std::uint16_t kUploadBlocks = 2049;
constexpr int kUploadBlock = 1024;
constexpr std::uint32_t kUploadedBytes = 1024u * 512u;

DialogHandle open_with(int id, DialogProc proc) {
  return win_create_modeless(g_session.program_instance, id, proc, nullptr);
}

constexpr Sample kSamples[] = {
    {kDlgWelcome, "welcome"},   {kDlgWarning, "warning"},
    {kDlgAddress, "address"},   {kDlgAddressPhone, "address-phone"},
    {kDlgSerial, "serial"},     {kDlgConnecting, "connecting"},
    {kDlgPassword, "password"}, {kDlgConfirm, "confirm"},
    {kDlgWaiting, "waiting"},   {kDlgUpload, "upload"},
    {kDlgSuccess, "success"},
};

}  // namespace

const char* const kSampleFailure = kNotRespondingAfterUpload;

std::span<const Sample> dialog_samples() { return kSamples; }

void prepare_session() {
  init_session();
  copy_text(g_session.device_label, kDeviceAddress);
}

// Each dialog is opened by its own procedure, which fills it as a run does;
// only what the user types and the bars' positions are added here.
DialogHandle open_sample(int id) {
  DialogHandle d = nullptr;
  switch (id) {
    case kDlgWelcome: d = open_with(id, welcome_dialog_proc); break;
    case kDlgWarning: d = open_with(id, warning_dialog_proc); break;
    case kDlgAddress:
    case kDlgAddressPhone: {
      // The help text follows the product family, read at the opening only.
      const int family = g_session.phone_family;
      g_session.phone_family = id == kDlgAddressPhone ? 1 : 0;
      d = open_with(id, address_dialog_proc);
      g_session.phone_family = family;
      win_set_text(d, ids::address::kAddressField, kDeviceAddress);
      break;
    }
    case kDlgSerial:
      d = open_with(id, serial_dialog_proc);
      win_set_text(d, ids::serial::kSerialField, kSerialNumber);
      break;
    case kDlgConnecting:
      d = open_with(id, connecting_dialog_proc);
      set_progress_position(d, kConnectingPosition);
      break;
    case kDlgPassword:
      d = open_with(id, password_dialog_proc);
      win_set_text(d, ids::password::kPasswordField, kPassword);
      break;
    case kDlgConfirm:
      fill_device_before_upgrade(&g_session.device_info);
      d = open_with(id, confirm_dialog_proc);
      break;
    case kDlgWaiting:
      d = open_waiting_dialog();  // shown already
      set_progress_position(d, kWaitingPosition);
      return d;
    case kDlgUpload: {
      d = open_with(id, cancel_only_dialog_proc);
      set_progress_range(d, kUploadBlocks);
      set_progress_position(d, kUploadBlock);
      UploadTitle title(g_session.device_label, g_session.image.size);
      win_set_title(d, title.with(kUploadedBytes));
      break;
    }
    case kDlgSuccess:
      // The check after the upload read the image's version from the device.
      copy_text(g_session.device_info.software_version, image_version_text());
      d = open_with(id, success_dialog_proc);
      break;
    default: return nullptr;
  }
  win_show(d);
  return d;
}

}  // namespace zuv::samples
