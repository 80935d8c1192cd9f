// Dialog templates in memory, built from the catalogue, and text conversion.
#include <windows.h>
#include <commctrl.h>

#include <mutex>

#include "frontend/win32/win32_frontend.h"

namespace zuv::win32 {

namespace {

// Predefined window classes by their ordinal in a dialog template.
constexpr WORD kButtonAtom = 0x0080;
constexpr WORD kEditAtom = 0x0081;
constexpr WORD kStaticAtom = 0x0082;
constexpr WORD kComboBoxAtom = 0x0085;

// Returns the template ordinal for the four predefined classes. Any other class, such as the
// address field or the progress bar, gets 0, so build_dialog_template writes its name as a string
// instead.
WORD class_atom(const wchar_t* name) {
  if (lstrcmpW(name, L"Button") == 0) return kButtonAtom;
  if (lstrcmpW(name, L"Edit") == 0) return kEditAtom;
  if (lstrcmpW(name, L"Static") == 0) return kStaticAtom;
  if (lstrcmpW(name, L"ComboBox") == 0) return kComboBoxAtom;
  return 0;
}

// Any enumerated face means the font exists. Returning 0 stops the enumeration after the first
// one.
int CALLBACK font_found(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

// With DEFAULT_CHARSET and a face name, the enumeration lists that face in any character set. The
// face is truncated to LF_FACESIZE, and without a screen DC the font counts as absent.
bool font_exists(const wchar_t* face) {
  HDC dc = ::GetDC(nullptr);
  if (!dc) return false;
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(wanted.lfFaceName, face, LF_FACESIZE);
  bool found = false;
  ::EnumFontFamiliesExW(dc, &wanted, font_found, reinterpret_cast<LPARAM>(&found), 0);
  ::ReleaseDC(nullptr, dc);
  return found;
}

}  // namespace

// The first call measures the output including the terminator. For "abc", n is 4, the buffer holds
// 4, and the resize to 3 drops the terminator. Null, empty, or a measured size of 0 give an empty
// string.
std::wstring widen(const char* text) {
  if (!text || !*text) return {};
  int n = ::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), n);
  out.resize(static_cast<std::size_t>(n - 1));
  return out;
}

std::string narrow(const wchar_t* text) {
  if (!text || !*text) return {};
  int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(n - 1));
  return out;
}

// A function-local static, so the font enumeration runs once per process, on the first call.
const wchar_t* dialog_font_name() {
  static const wchar_t* const name =
      font_exists(L"MS Sans Serif") ? L"MS Sans Serif" : L"MS Shell Dlg";
  return name;
}

// Bordered edit controls get the sunken client edge, while a bordered progress bar gets a plain
// WS_BORDER instead. Kinds the switch does not list become a plain Static.
ControlStyle control_style(const ControlTemplate& c) {
  const DWORD tab = is_tab_stop(c) ? WS_TABSTOP : 0;
  const DWORD edge = (c.flags & kFlagBorder) ? WS_EX_CLIENTEDGE : 0;
  DWORD style = WS_CHILD | WS_VISIBLE | tab;
  switch (c.kind) {
    case ControlKind::PushButton: return {style | BS_PUSHBUTTON, 0, L"Button"};
    case ControlKind::DefaultPushButton: return {style | BS_DEFPUSHBUTTON, 0, L"Button"};
    case ControlKind::ReadOnlyMultiLine:
      // Horizontal scrolling instead of word wrap: lines break only at CR LF.
      return {style | ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL | ES_LEFT, edge, L"Edit"};
    case ControlKind::ReadOnlySingleLine:
      return {style | ES_READONLY | ES_AUTOHSCROLL |
                  ((c.flags & kFlagAlignCentre) ? ES_CENTER : ES_LEFT),
              edge, L"Edit"};
    case ControlKind::Entry:
      return {style | ES_AUTOHSCROLL | ES_LEFT | ((c.flags & kFlagUpperCase) ? ES_UPPERCASE : 0) |
                  ((c.flags & kFlagPassword) ? ES_PASSWORD : 0),
              edge, L"Edit"};
    case ControlKind::DropDownList: return {style | CBS_DROPDOWNLIST | WS_VSCROLL, 0, L"ComboBox"};
    case ControlKind::Label: {
      DWORD align = SS_LEFT;
      if (c.flags & kFlagAlignRight) align = SS_RIGHT;
      // When both alignment flags are set, centre wins over right.
      if (c.flags & kFlagAlignCentre) align = SS_CENTER;
      return {style | align, 0, L"Static"};
    }
    case ControlKind::Icon: return {style | SS_ICON, 0, L"Static"};
    case ControlKind::Ipv4Field: return {style, 0, WC_IPADDRESSW};
    case ControlKind::ProgressBar:
      return {style | ((c.flags & kFlagBorder) ? WS_BORDER : 0), 0, PROGRESS_CLASSW};
  }
  return {style, 0, L"Static"};
}

// Lays out the dialog header (style, extended style, item count, position 0,0, size in dialog
// units, no menu, the default class, the caption), then the font, then one item per control in
// catalogue order.
std::vector<WORD> build_dialog_template(const DialogTemplate& t) {
  std::vector<WORD> w;
  w.reserve(1024);
  auto dword = [&](DWORD v) {
    w.push_back(LOWORD(v));
    w.push_back(HIWORD(v));
  };
  auto text = [&](const std::wstring& s) {
    for (wchar_t c : s) w.push_back(static_cast<WORD>(c));
    w.push_back(0);
  };
  // Negative values become 16-bit two's complement, so -4 is stored as 0xFFFC.
  auto unit = [&](int v) { w.push_back(static_cast<WORD>(static_cast<short>(v))); };

  dword(kDialogStyle);
  dword(0);
  // The count must match the items appended below; it is stored in 16 bits.
  w.push_back(static_cast<WORD>(t.controls.size()));
  unit(0);
  unit(0);
  unit(t.width);
  unit(t.height);
  w.push_back(0);  // no menu
  w.push_back(0);  // the dialog class
  text(widen(t.caption));
  // The point size and face belong here only because kDialogStyle includes DS_SETFONT.
  w.push_back(static_cast<WORD>(kDialogFontPoints));
  text(dialog_font_name());

  for (const ControlTemplate& c : t.controls) {
    // w.size() counts 16-bit words, so an odd count means the next item would start 2 bytes off a
    // DWORD; one zero word pads it.
    if (w.size() % 2) w.push_back(0);  // items start on a DWORD
    const ControlStyle s = control_style(c);
    dword(s.style);
    dword(s.ex_style);
    unit(c.x);
    unit(c.y);
    unit(c.width);
    unit(c.height);
    w.push_back(static_cast<WORD>(c.id));  // kNoControlId: 0xFFFF
    // 0xFFFF followed by an ordinal names a predefined class; otherwise the class name follows as
    // a string.
    if (WORD atom = class_atom(s.class_name)) {
      w.push_back(0xFFFF);
      w.push_back(atom);
    } else {
      text(s.class_name);
    }
    // An icon's title is a resource ordinal (0xFFFF, then the id) rather than text.
    if (c.kind == ControlKind::Icon) {
      w.push_back(0xFFFF);
      w.push_back(static_cast<WORD>(c.icon_id));
    } else {
      text(widen(c.text));
    }
    // A creation-data size of 0 is always written, closing the item.
    w.push_back(0);  // no creation data
  }
  return w;
}

}  // namespace zuv::win32
