#include "core/ui/address_entry.h"

#include <cstring>

#include "core/common/text.h"
#include "core/image/firmware_image.h"
#include "core/session/session.h"
#include "core/ui/catalogue.h"
#include "core/ui/dialogs.h"

namespace zuv {

namespace {

constexpr int kAddressField = 1000;
constexpr int kHeadingText = 1007;
constexpr int kHelpText = 1008;
constexpr int kVersionText = 1015;
constexpr int kChooser = 1017;

constexpr const char* kHeading = "This program will upgrade your ZUV\r\nfirmware to:";
constexpr const char* kPhoneHelp =
    "To proceed, please provide the IP address\r\nof your ZUV. To find out the IP address "
    "of\r\nyour ZUV, press the I button on the phone,\r\nselect \"Network\" option, and check "
    "the\r\nvalue of \"Current IP\". For example, 10.1.0.13\r\n\r\nPlease enter IP address of "
    "your ZUV:";
constexpr const char* kAdapterHelp =
    "To proceed, please provide the IP address\r\nof your ZUV. To find out the IP "
    "address\r\nof your ZUV, using a telephone handset,\r\nenter * * * *, option 110#, and "
    "write down\r\nthe value. For example, 10.1.0.123\r\n\r\nPlease enter IP address of your "
    "ZUV:";

bool is_separator(char c) { return c == '.' || c == '*'; }

}  // namespace

int parse_dotted_quad(const char* text, std::uint32_t* address) {
  *address = 0;
  std::size_t length = std::strlen(text);
  if (length < 7 || length > 15) return 4;
  for (std::size_t i = 0; i < length; ++i) {
    char c = text[i];
    if (!(c >= '0' && c <= '9') && !is_separator(c)) return 5;
  }
  char work[16];
  copy_text(work, text);
  std::uint32_t numbers[4] = {};
  int taken = 0;
  std::size_t i = 0;
  bool any = false;
  while (i < length) {
    while (i < length && is_separator(work[i])) ++i;
    if (i >= length) break;
    any = true;
    if (taken == 4) return 2;  // a fifth number, before its value is looked at
    std::uint32_t value = 0;
    while (i < length && !is_separator(work[i])) {
      value = value * 10 + static_cast<std::uint32_t>(work[i] - '0');
      if (value > 255) value = 256;  // stays above 255 without overflowing
      ++i;
    }
    if (value > 255) return 1;
    numbers[taken++] = value;
  }
  if (!any || taken < 4) return 3;
  *address = numbers[0] << 24 | numbers[1] << 16 | numbers[2] << 8 | numbers[3];
  return 0;
}

void make_transfer_file_name() {
  format_text(g_session.transfer_file_name, sizeof g_session.transfer_file_name, "/zuv%x.bin",
              random_draw());
}

void fill_local_address_chooser(DialogHandle dialog) {
  for (std::uint32_t a : g_session.local_addresses) {
    if (a == 0) break;
    char text[16];
    format_text(text, sizeof text, "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xff, (a >> 8) & 0xff,
                a & 0xff);
    win_list_add(dialog, kChooser, text);
  }
  win_list_select(dialog, kChooser, 0);
}

void read_local_address_choice(DialogHandle dialog) {
  int index = win_list_selected(dialog, kChooser);
  if (index < 0 || index >= kMaxLocalAddresses) return;
  g_session.chosen_local_address = g_session.local_addresses[index];
}

ProcResult address_dialog_proc(DialogHandle dialog, const DialogEvent& event) {
  switch (event.kind) {
    case DialogEventKind::Init: {
      fill_local_address_chooser(dialog);
      win_set_title(dialog, "ZUV Firmware Upgrade");
      win_set_text(dialog, kHeadingText, kHeading);
      win_set_text(dialog, kHelpText, g_session.phone_family == 1 ? kPhoneHelp : kAdapterHelp);
      char version[64];
      format_text(version, sizeof version, "Version %s", image_version_text());
      win_set_text(dialog, kVersionText, version);
      win_set_focus(dialog, kAddressField);
      centre_window(dialog);
      return ProcResult::FocusSet;
    }
    case DialogEventKind::Command:
      if (event.id == kIdOk) {
        win_get_text(dialog, kAddressField, g_session.device_label, 31);
        parse_dotted_quad(g_session.device_label, &g_session.device_address);
        if (g_session.device_address != 0) {
          make_transfer_file_name();
          read_local_address_choice(dialog);
          trace("+++ using %x\n", g_session.chosen_local_address);
          win_end_dialog(dialog, 1);
        } else {
          plain_message_box(dialog, "Invalid IP Address", "Error");
          win_set_focus(dialog, kAddressField);
        }
        return ProcResult::Handled;
      }
      if (event.id == kIdCancel) {
        win_end_dialog(dialog, 0);
        return ProcResult::Handled;
      }
      return ProcResult::Handled;
    default:
      return ProcResult::NotHandled;
  }
}

int run_address_dialog() {
  int id = g_session.phone_family == 1 ? kDlgAddressPhone : kDlgAddress;
  return win_run_modal(g_session.program_instance, id, address_dialog_proc, nullptr);
}

}  // namespace zuv
