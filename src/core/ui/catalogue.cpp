/*
 * Defines the fixed, read-only template data that front ends render from. This covers eleven
 * dialogs with their control lists, two 32 by 32 icon pictures and a 16-colour palette, plus
 * linear lookups over them. The two address-entry dialogs are assembled at compile time:
 * address_controls pairs one shared list of roles with a per-dialog list of boxes, so both
 * variants keep identical ids, kinds and order. Front ends find a dialog by id, walk its controls
 * in tab order, and decode icon characters through icon_palette_index into kIconPalette. No state
 * is kept.
 */
#include "core/ui/catalogue.h"

#include <array>
#include <cstddef>
#include <iterator>

namespace zuv {
namespace {

using K = ControlKind;
using namespace ids;
// N marks labels and icons that no procedure addresses; find_control never matches it.
constexpr int N = kNoControlId;

// Template order is tab order, so Recover comes before Upgrade. Upgrade is still the default
// button, both by its kind and by the catalogue's default_button.
constexpr ControlTemplate kWelcome[] = {
    {welcome::kRecoverButton, K::PushButton, "Recover Firmware", 47, 126, 93, 14, kFlagNone, 0},
    {welcome::kUpgradeButton, K::DefaultPushButton, "Upgrade Firmware ", 47, 105, 93, 14, kFlagNone,
     0},
    {welcome::kText, K::ReadOnlyMultiLine, nullptr, 17, 10, 157, 84, kFlagNone, 0},
};

// Cancel is the default button here, so Enter cancels rather than continues. The warning text
// carries kFlagNoTabStop, so Tab moves between the two buttons only.
constexpr ControlTemplate kWarning[] = {
    {kIdOk, K::PushButton, "Continue", 41, 116, 50, 14, kFlagNone, 0},
    {kIdCancel, K::DefaultPushButton, "Cancel", 109, 116, 50, 14, kFlagNone, 0},
    {warning::kText, K::ReadOnlyMultiLine, nullptr, 12, 13, 189, 95, kFlagNoTabStop, 0},
};

// Dialogs 101 and 168 carry the same controls in the same order; only their
// geometry differs.
struct Role {
  // A Role holds everything of an address-dialog control except its position and size; those come
  // from a Box with the same index.
  int id;
  ControlKind kind;
  const char* text;
  std::uint16_t flags;
  int icon_id;
};
struct Box {
  // All four values are in dialog units.
  int x, y, width, height;
};

// Entry i here is paired with box i of each box list below, so reordering one list without the
// other places the controls wrongly. This order is also the tab order of both dialogs.
constexpr Role kAddressRoles[] = {
    {kIdOk, K::DefaultPushButton, "OK", kFlagNone, 0},
    {kIdCancel, K::PushButton, "Cancel", kFlagNone, 0},
    {address::kHeading, K::ReadOnlyMultiLine, nullptr, kFlagNone, 0},
    {address::kHelp, K::ReadOnlyMultiLine, nullptr, kFlagNone, 0},
    {address::kVersion, K::ReadOnlySingleLine, nullptr, kFlagNone, 0},
    {address::kLocalAddressChooser, K::DropDownList, nullptr, kFlagNone, 0},
    {N, K::Label, "Your IP Address", kFlagAlignLeft, 0},
    {N, K::Icon, nullptr, kFlagNone, kIconAdapter},
    {address::kAddressField, K::Ipv4Field, nullptr, kFlagNone, 0},
};
// The count sets the length of the box arrays. A box list with more entries than this fails to
// compile. A shorter one compiles, with the missing trailing boxes value-initialised to zero.
constexpr std::size_t kAddressControlCount = std::size(kAddressRoles);
using AddressControls = std::array<ControlTemplate, kAddressControlCount>;

// Evaluated at compile time for both layouts. Each output entry takes id, kind, text, flags and
// icon id from the role and x, y, width and height from the box.
constexpr AddressControls address_controls(const Box (&boxes)[kAddressControlCount]) {
  AddressControls controls{};
  for (std::size_t i = 0; i < kAddressControlCount; ++i) {
    const Role& r = kAddressRoles[i];
    const Box& b = boxes[i];
    controls[i] = {r.id, r.kind, r.text, b.x, b.y, b.width, b.height, r.flags, r.icon_id};
  }
  return controls;
}

// Layout of dialog 101, one box per role in role order. For example, box 8 gives the address field
// at 26,103 with size 103 by 15. Box 5 is 80 high because a drop-down's height includes its
// dropped list.
constexpr AddressControls kAddress = address_controls({{26, 126, 50, 14},
                                                       {79, 126, 50, 14},
                                                       {13, 6, 139, 16},
                                                       {13, 42, 139, 56},
                                                       {37, 28, 89, 14},
                                                       {63, 153, 79, 80},
                                                       {9, 156, 52, 8},
                                                       {119, 18, 20, 20},
                                                       {26, 103, 103, 15}});

// Layout of dialog 168, using the same roles. The icon role is shared, so this dialog also shows
// kIconAdapter.
constexpr AddressControls kAddressPhone = address_controls({{34, 132, 50, 14},
                                                            {87, 132, 50, 14},
                                                            {15, 8, 139, 16},
                                                            {15, 44, 144, 59},
                                                            {39, 30, 89, 14},
                                                            {71, 159, 79, 80},
                                                            {17, 162, 52, 8},
                                                            {121, 20, 21, 20},
                                                            {34, 108, 103, 15}});

// The chooser id equals the address dialogs' chooser id, which lets the shared chooser helpers
// work here. The serial field converts typed letters to upper case.
constexpr ControlTemplate kSerial[] = {
    {kIdOk, K::DefaultPushButton, "Continue", 32, 193, 50, 14, kFlagNone, 0},
    {kIdCancel, K::PushButton, "Cancel", 104, 193, 50, 14, kFlagNone, 0},
    {N, K::Label, "Enter the serial number of your ZUV:", 16, 137, 117, 11, kFlagAlignLeft, 0},
    {serial::kSerialField, K::Entry, nullptr, 41, 151, 105, 14, kFlagBorder | kFlagUpperCase, 0},
    {serial::kLocalAddressChooser, K::DropDownList, nullptr, 76, 174, 79, 80, kFlagNone, 0},
    {N, K::Label, "Your IP Address", 22, 177, 52, 8, kFlagAlignLeft, 0},
    {serial::kHelp, K::ReadOnlyMultiLine, nullptr, 14, 47, 159, 81, kFlagNone, 0},
    {serial::kHeading, K::ReadOnlyMultiLine, nullptr, 14, 12, 158, 19, kFlagNone, 0},
    {serial::kVersion, K::ReadOnlyMultiLine, nullptr, 14, 33, 145, 12, kFlagNone, 0},
};

// The bar carries the shared kIdProgress, which is the id set_progress_range and
// set_progress_position address. The catalogue gives this dialog no default button.
constexpr ControlTemplate kConnecting[] = {
    {kIdCancel, K::PushButton, "Cancel", 65, 34, 50, 14, kFlagNone, 0},
    {kIdProgress, K::ProgressBar, nullptr, 22, 10, 141, 14, kFlagBorder, 0},
};

// The password entry masks its characters. Each right-aligned label sits left of its field, with
// labels ending at x 62 and fields starting at 68.
constexpr ControlTemplate kPassword[] = {
    {kIdOk, K::DefaultPushButton, "OK", 32, 210, 50, 14, kFlagNone, 0},
    {kIdCancel, K::PushButton, "Cancel", 104, 210, 50, 14, kFlagNone, 0},
    {password::kUserField, K::Entry, nullptr, 68, 168, 85, 14, kFlagBorder, 0},
    {password::kPasswordField, K::Entry, nullptr, 68, 186, 85, 14, kFlagBorder | kFlagPassword, 0},
    {N, K::Label, "User", 18, 170, 44, 8, kFlagAlignRight, 0},
    {N, K::Label, "Password", 18, 191, 44, 8, kFlagAlignRight, 0},
    {password::kHelp, K::ReadOnlyMultiLine, nullptr, 15, 9, 165, 152, kFlagNone, 0},
};

// Each read-only field at x 78 has its right-aligned label at x 0, width 72, placed 3 units lower
// so the text lines up. For example, the field at y 47 has its label at y 50.
constexpr ControlTemplate kConfirm[] = {
    {kIdOk, K::DefaultPushButton, "Upgrade", 29, 146, 50, 14, kFlagNone, 0},
    {kIdCancel, K::PushButton, "Cancel", 83, 146, 50, 14, kFlagNone, 0},
    {confirm::kSerialNumber, K::ReadOnlySingleLine, nullptr, 78, 47, 67, 14, kFlagBorder, 0},
    {confirm::kMacAddress, K::ReadOnlySingleLine, nullptr, 78, 64, 67, 14, kFlagBorder, 0},
    {confirm::kSoftwareVersion, K::ReadOnlySingleLine, nullptr, 78, 81, 67, 14, kFlagBorder, 0},
    {confirm::kHardwareVersion, K::ReadOnlySingleLine, nullptr, 78, 98, 67, 14, kFlagBorder, 0},
    {confirm::kProductName, K::ReadOnlySingleLine, nullptr, 78, 115, 67, 14, kFlagBorder, 0},
    {N, K::Label, "Serial Number", 0, 50, 72, 8, kFlagAlignRight, 0},
    {N, K::Label, "MAC Address", 0, 67, 72, 8, kFlagAlignRight, 0},
    {N, K::Label, "Software Version", 0, 84, 72, 8, kFlagAlignRight, 0},
    {N, K::Label, "Hardware Version", 0, 101, 72, 8, kFlagAlignRight, 0},
    {N, K::Label, "Product Name", 0, 118, 72, 8, kFlagAlignRight, 0},
    {confirm::kText, K::ReadOnlyMultiLine, nullptr, 12, 6, 142, 35, kFlagNone, 0},
};

// The label starts with empty text; open_waiting_dialog fills it with texts::kWaiting.
constexpr ControlTemplate kWaiting[] = {
    {kIdCancel, K::PushButton, "Cancel", 119, 114, 50, 14, kFlagNone, 0},
    {kIdProgress, K::ProgressBar, nullptr, 59, 91, 170, 14, kFlagBorder, 0},
    {waiting::kText, K::Label, "", 14, 9, 266, 74, kFlagAlignLeft, 0},
};

// The upload dialog has only Cancel, so cancel_only_dialog_proc's Cancel handling is its only way
// out.
constexpr ControlTemplate kUpload[] = {
    {kIdCancel, K::PushButton, "Cancel", 95, 52, 50, 14, kFlagNone, 0},
    {kIdProgress, K::ProgressBar, nullptr, 17, 35, 206, 8, kFlagBorder, 0},
    {N, K::Label,
     "Please do not unplug the power of your ZUV until the Status Light stops blinking", 53, 12,
     137, 22, kFlagAlignCentre, 0},
};

// The last label shows kMakerWebAddress as plain static text.
constexpr ControlTemplate kSuccess[] = {
    {kIdOk, K::DefaultPushButton, "OK", 61, 94, 50, 14, kFlagNone, 0},
    {success::kVersion, K::ReadOnlySingleLine, nullptr, 37, 69, 96, 14,
     kFlagBorder | kFlagAlignCentre, 0},
    {success::kText, K::ReadOnlyMultiLine, nullptr, 31, 9, 111, 33, kFlagNone, 0},
    {N, K::Label, kMakerWebAddress, 78, 47, 53, 8, kFlagAlignLeft, 0},
};

// Widths and heights are in dialog units. find_template returns the first entry with a matching
// id, so each id must appear once to be reachable. A default_button of 0 means the dialog has
// none.
constexpr DialogTemplate kCatalogue[] = {
    {kDlgWelcome, "Kelvro Firmware Upgrade Utility", 192, 149, kWelcome, welcome::kUpgradeButton},
    {kDlgWarning, "ZUV-4100 Firmware Upgrade", 204, 143, kWarning, kIdCancel},
    {kDlgAddress, "Enter ZUV IP Address", 158, 181, kAddress, kIdOk},
    {kDlgAddressPhone, "Dialog", 165, 178, kAddressPhone, kIdOk},
    {kDlgSerial, "ZUV Firmware Recovery", 186, 215, kSerial, kIdOk},
    {kDlgConnecting, "Connecting with ZUV", 186, 55, kConnecting, 0},
    {kDlgPassword, "Enter Password Information", 191, 236, kPassword, kIdOk},
    {kDlgConfirm, "Confirm Upgrade", 172, 170, kConfirm, kIdOk},
    {kDlgWaiting, "Waiting For Firmware Download Request From ZUV", 294, 135, kWaiting, 0},
    {kDlgUpload, "Uploading Firmware To ZUV", 244, 77, kUpload, 0},
    {kDlgSuccess, "ZUV Upgrade Successful!", 174, 119, kSuccess, kIdOk},
};

// Each picture has 32 rows of 32 characters. A '.' is see-through; any other character is a
// palette index read by icon_palette_index.
constexpr IconPicture kIcons[] = {
    {kIconAdapter,
     {
         "................................", "................................",
         "................................", "................................",
         "................................", "................................",
         "................................", "................................",
         "................................", "................................",
         "...00000000000000000000000000...", "...0ffffffffffffffffffffff880...",
         "...0ffffffffffffffffffffff880...", "...07777777777777777777777880...",
         "...07777778888888888877777880...", "...07777777777777777777777880...",
         "...07777777777777777777777880...", "...07700077777777777777777880...",
         "...07700077777777777777777880...", "...0770a077888788878887777880...",
         "...07700077888788878887777880...", "...07777777777777777777777880...",
         "...08888888888888888888888880...", "...08888888888888888888888880...",
         "...00000000000000000000000000...", ".....0000..............0000.....",
         ".....0000..............0000.....", "................................",
         "................................", "................................",
         "................................", "................................",
     }},
    {kIconPhone,
     {
         "................................", "................................",
         "................................", "................................",
         "................................", ".....0000000000000000000000.....",
         ".....0000888888888888880000.....", ".....0000888888888888880000.....",
         "...00000000000000000000000000...", "...00000000000000000000000000...",
         "...000000..............000000...", "...000000..............000000...",
         "...000000..............000000...", "......00000000000000000000......",
         "......00000000000000000000......", "......00022222222222222000......",
         "......000aaaaaaaaaaaaaa000......", "......000aaaaaaaaaaaaaa000......",
         "......000aaaaaaaaaaaaaa000......", "......00000000000000000000......",
         "......00008880888088800000......", "......00008880888088800000......",
         "......00000000000000000000......", "......00008880888088800000......",
         "....000000888088808880000000....", "....000000000000000000000000....",
         "....000000000000000000000000....", "....000000000000000000000000....",
         "....088888888888888888888880....", "................................",
         "................................", "................................",
     }},
};

}  // namespace

// Colours are 0xRRGGBB, indexed 0 to 15. For example, the character 'f' gives index 15 and
// 0xffffff, and '8' gives 0x808080.
const std::uint32_t kIconPalette[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xc0c0c0,
    0x808080, 0xff0000, 0x00ff00, 0xffff00, 0x0000ff, 0xff00ff, 0x00ffff, 0xffffff,
};

// The span views the static array, so it stays valid for the whole run.
std::span<const DialogTemplate> dialog_catalogue() { return kCatalogue; }

const DialogTemplate* find_template(int id) {
  // This is a linear scan in catalogue order; unknown ids give nullptr.
  for (const DialogTemplate& t : kCatalogue)
    if (t.id == id) return &t;
  return nullptr;
}

const ControlTemplate* find_control(const DialogTemplate& dialog, int control_id) {
  // This check comes first, so id-less labels and icons can never be returned even though many
  // controls carry that id.
  if (control_id == kNoControlId) return nullptr;
  for (const ControlTemplate& c : dialog.controls)
    if (c.id == control_id) return &c;
  return nullptr;
}

bool is_tab_stop(const ControlTemplate& control) {
  // The flag overrides the kind. This is how the warning text, a read-only multi-line control that
  // is otherwise a tab stop, drops out of the Tab order.
  if (control.flags & kFlagNoTabStop) return false;
  switch (control.kind) {
    case ControlKind::Label:
    case ControlKind::Icon:
    // These three kinds never take focus by Tab. All other kinds do unless flagged, read-only text
    // included.
    case ControlKind::ProgressBar: return false;
    default: return true;
  }
}

const IconPicture* find_icon(int id) {
  for (const IconPicture& icon : kIcons)
    if (icon.id == id) return &icon;
  return nullptr;
}

int icon_palette_index(char c) {
  // For example, '7' gives 7 and 'a' gives 10. Any other character, upper-case 'A' included, gives
  // -1 and is drawn see-through.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace zuv
