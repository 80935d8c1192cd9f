// The dialog catalogue: the eleven templates every front end renders from.
// Positions and sizes are dialog units of an 8-point sans-serif font.
#pragma once

#include <cstdint>
#include <span>

namespace zuv {

// Dialog ids.
inline constexpr int kDlgAddress = 101;  // address entry, adapters
inline constexpr int kDlgConfirm = 103;
inline constexpr int kDlgPassword = 104;
inline constexpr int kDlgConnecting = 105;
inline constexpr int kDlgUpload = 110;
inline constexpr int kDlgSuccess = 111;
inline constexpr int kDlgWaiting = 114;
inline constexpr int kDlgWarning = 139;
inline constexpr int kDlgWelcome = 141;
inline constexpr int kDlgSerial = 142;
inline constexpr int kDlgAddressPhone = 168;  // address entry, phone family

// Icon ids.
inline constexpr int kIconAdapter = 106;
inline constexpr int kIconPhone = 165;

// Control ids shared across dialogs.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdProgress = 1010;
inline constexpr int kNoControlId = -1;  // labels and icons without an id

// The other control ids, per dialog: the templates below and the dialogs'
// procedures name controls only by these.
namespace ids {
namespace welcome {  // 141
inline constexpr int kUpgradeButton = 1028, kRecoverButton = 1029, kText = 1031;
}
namespace warning {  // 139
inline constexpr int kText = 1021;
}
namespace address {  // 101 and 168
inline constexpr int kAddressField = 1000, kHeading = 1007, kHelp = 1008, kVersion = 1015,
                     kLocalAddressChooser = 1017;
}
namespace serial {  // 142
inline constexpr int kSerialField = 1027, kLocalAddressChooser = 1017, kHelp = 1030,
                     kHeading = 1031, kVersion = 1032;
}
namespace password {  // 104
inline constexpr int kUserField = 1003, kPasswordField = 1005, kHelp = 1007;
}
namespace confirm {  // 103
inline constexpr int kSerialNumber = 1002, kMacAddress = 1003, kSoftwareVersion = 1004,
                     kHardwareVersion = 1005, kProductName = 1006, kText = 1007;
}
namespace waiting {  // 114
inline constexpr int kText = 1032;
}
namespace success {  // 111
inline constexpr int kVersion = 1004, kText = 1007;
}
}  // namespace ids

enum class ControlKind : std::uint8_t {
  PushButton,
  DefaultPushButton,
  ReadOnlyMultiLine,  // no border, no scroll bar, breaks lines only at "\r\n"
  ReadOnlySingleLine,
  Entry,         // single-line editable field
  DropDownList,  // offers only its list; height includes the dropped list
  Label,         // static text, wraps words
  Icon,
  Ipv4Field,  // four number boxes 0..255
  ProgressBar,
};

enum ControlFlag : std::uint16_t {
  kFlagNone = 0,
  kFlagBorder = 1 << 0,
  kFlagUpperCase = 1 << 1,  // entry converts typed letters to upper case
  kFlagPassword = 1 << 2,   // entry masks typed characters
  kFlagNoTabStop = 1 << 3,  // a kind that is normally a tab stop, but not here
  kFlagAlignLeft = 1 << 4,
  kFlagAlignRight = 1 << 5,
  kFlagAlignCentre = 1 << 6,
};

struct ControlTemplate {
  int id;  // kNoControlId for labels and icons
  ControlKind kind;
  const char* text;  // button/label text, or nullptr; for an icon unused
  int x, y, width, height;
  std::uint16_t flags;
  int icon_id;  // ControlKind::Icon only
};

struct DialogTemplate {
  int id;
  const char* caption;
  int width, height;
  std::span<const ControlTemplate> controls;  // template order = tab order
  int default_button;                         // control id of the default push button, 0 for none
};

// The whole catalogue, in a fixed order.
std::span<const DialogTemplate> dialog_catalogue();

// A template by id, or nullptr.
const DialogTemplate* find_template(int id);

// A control of a template by id, or nullptr (kNoControlId never matches).
const ControlTemplate* find_control(const DialogTemplate& dialog, int control_id);

// Whether a control takes the keyboard focus by Tab.
bool is_tab_stop(const ControlTemplate& control);

// The text of the maker's web-address label of the success dialog.
inline constexpr const char* kMakerWebAddress = "www.kelvro.com";

// 32 x 32 icon pictures in 16 colours with a see-through mask: one character
// per pixel, '.' see-through, otherwise an index into the palette below.
struct IconPicture {
  int id;
  const char* rows[32];
};
const IconPicture* find_icon(int id);
// The 16-colour palette, 0xRRGGBB, indexed by the characters '0'..'9','a'..'f'.
extern const std::uint32_t kIconPalette[16];
// The palette index of a picture character, or -1 for see-through.
int icon_palette_index(char c);

}  // namespace zuv
