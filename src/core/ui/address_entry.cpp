/*
 * Runs the device-address dialog and provides helpers the serial dialog also uses. On
 * initialisation it fills the local-address chooser from g_session, sets the title and texts, and
 * moves focus to the address field. On OK the typed address is parsed into the session. A non-zero
 * address draws a transfer file name, stores the chosen local address and ends the dialog with 1;
 * a zero address shows an error box and keeps the dialog open. Cancel ends it with 0, and all
 * state passes through g_session.
 */
#include "core/ui/address_entry.h"

#include "core/common/dotted_quad.h"
#include "core/common/text.h"
#include "core/image/firmware_image.h"
#include "core/session/session.h"
#include "core/ui/catalogue.h"
#include "core/ui/dialogs.h"
#include "core/ui/failure.h"
#include "core/ui/texts.h"
#include "core/ui/trace.h"

namespace zuv {

namespace {

// The address and serial dialogs carry the chooser under the same id.
constexpr int kChooser = ids::address::kLocalAddressChooser;
// The helpers below address the chooser by one id in both dialogs, so a change to either id stops
// the build here rather than making the serial dialog's chooser unreachable.
static_assert(kChooser == ids::serial::kLocalAddressChooser);

}  // namespace

void make_transfer_file_name() {
  // Each call makes a fresh draw, so every accepted OK replaces the name; for example, a draw of
  // 0x1a2b gives "/zuv1a2b.bin".
  format_text(g_session.transfer_file_name, sizeof g_session.transfer_file_name, "/zuv%x.bin",
              random_draw());
}

// List positions match local_addresses indices, because entries are added in array order from
// index 0. read_local_address_choice relies on this match when it maps the selection back.
void fill_local_address_chooser(DialogHandle dialog) {
  for (std::uint32_t a : g_session.local_addresses) {
    // A zero address ends the list, so no address stored after a zero is ever offered.
    if (a == 0) break;
    win_list_add(dialog, kChooser, dotted_quad(a).text);
  }
  win_list_select(dialog, kChooser, 0);
}

void show_image_version(DialogHandle dialog, int control_id) {
  char version[64];
  format_text(version, sizeof version, "Version %s", image_version_text());
  win_set_text(dialog, control_id, version);
}

// The selection index is used directly as an index into local_addresses; index 2, for example,
// picks local_addresses[2]. A negative index (nothing selected) or one at or past
// kMaxLocalAddresses leaves the earlier choice in place.
void read_local_address_choice(DialogHandle dialog) {
  int index = win_list_selected(dialog, kChooser);
  if (index < 0 || index >= kMaxLocalAddresses) return;
  g_session.chosen_local_address = g_session.local_addresses[index];
}

ProcResult address_dialog_proc(DialogHandle dialog, const DialogEvent& event) {
  using namespace ids::address;
  switch (event.kind) {
    case DialogEventKind::Init: {
      fill_local_address_chooser(dialog);
      win_set_title(dialog, "ZUV Firmware Upgrade");
      win_set_text(dialog, kHeading, texts::kAddressHeading);
      // Only phone_family 1 gets the phone help text; any other value gets the adapter text.
      win_set_text(
          dialog, kHelp,
          g_session.phone_family == 1 ? texts::kAddressHelpPhone : texts::kAddressHelpAdapter);
      show_image_version(dialog, kVersion);
      win_set_focus(dialog, kAddressField);
      centre_window(dialog);
      return ProcResult::FocusSet;
    }
    case DialogEventKind::Command:
      if (event.id == kIdOk) {
        // At most 31 characters are read. The label is kept because the connecting dialog later
        // puts it in its title.
        win_get_text(dialog, kAddressField, g_session.device_label, 31);
        // Validity is judged only by device_address being non-zero afterwards, not by the parser's
        // return value.
        parse_dotted_quad(g_session.device_label, &g_session.device_address);
        if (g_session.device_address != 0) {
          // These steps run before the dialog ends, so the stages that follow already see the file
          // name and the chosen local address.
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
      // Commands other than OK and Cancel are reported as handled and have no effect.
      return ProcResult::Handled;
    default: return ProcResult::NotHandled;
  }
}

int run_address_dialog() {
  // Phone family 1 gets dialog 168 and every other family gets 101. The result is the value passed
  // to win_end_dialog: 1 after a valid OK, 0 after Cancel.
  int id = g_session.phone_family == 1 ? kDlgAddressPhone : kDlgAddress;
  return win_run_modal(g_session.program_instance, id, address_dialog_proc, nullptr);
}

}  // namespace zuv
