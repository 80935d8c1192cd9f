// Dialog windows of the Win32 front end under Wine: templates from the
// catalogue, keyboard and close box, and the behaviour of the control kinds.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "core/ui/catalogue.h"
#include "frontends/exercises.h"
#include "frontends/frontend_cases.h"
#include "frontend/win32/win32_frontend.h"
#include "port/windowing.h"
#include "win32_test_support.h"

namespace zuv::win32::test {
namespace {

// Dialog units to pixels as the dialog manager places a control: position
// and size converted each on its own.
RECT dialog_units_to_pixels(HWND dialog, int x, int y, int width, int height) {
  RECT r{x, y, width, height};
  ::MapDialogRect(dialog, &r);
  return RECT{r.left, r.top, r.left + r.right, r.top + r.bottom};
}

// A control's rectangle in its dialog's client coordinates.
RECT client_rect_of(HWND dialog, HWND control) {
  RECT r{};
  ::GetWindowRect(control, &r);
  ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Walks only the dialog's direct children in z-order. The dialog manager creates controls in
// template order, so this order pairs each window with its template entry by index. Inner windows
// of a control, such as an address field's number boxes, are not included.
std::vector<HWND> children_in_order(HWND dialog) {
  std::vector<HWND> out;
  for (HWND c = ::GetWindow(dialog, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) out.push_back(c);
  return out;
}

// Linear search by handle; gives -1 when the window is not among the controls, for instance when
// top_control found no direct child.
int index_of(const std::vector<HWND>& controls, HWND control) {
  for (std::size_t i = 0; i < controls.size(); ++i)
    if (controls[i] == control) return static_cast<int>(i);
  return -1;
}

// The window class each kind is expected to be created with, compared against class_of. An enum
// value outside the listed cases falls through to the empty string, which matches no class.
const char* expected_class(ControlKind kind) {
  switch (kind) {
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton: return "Button";
    case ControlKind::ReadOnlyMultiLine:
    case ControlKind::ReadOnlySingleLine:
    case ControlKind::Entry: return "Edit";
    case ControlKind::DropDownList: return "ComboBox";
    case ControlKind::Label:
    case ControlKind::Icon: return "Static";
    case ControlKind::Ipv4Field: return "SysIPAddress32";
    case ControlKind::ProgressBar: return "msctls_progress32";
  }
  return "";
}

bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Formats as "left,top widthxheight", so a failing comparison shows sizes rather than right and
// bottom edges.
std::string show(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " +
         std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

TEST(DialogFont, IsMsSansSerifEightPointWithTheClassicBaseUnits) {
  // A prefix without its fonts shows here: another face, other units.
  EXPECT_STREQ(dialog_font_name(), L"MS Sans Serif");
  OwnedDialog held(kDlgWelcome);
  ASSERT_NE(held.window(), nullptr);
  // WM_GETFONT returns the font the dialog was created with, which its controls also use.
  HFONT font = reinterpret_cast<HFONT>(::SendMessageW(held.window(), WM_GETFONT, 0, 0));
  ASSERT_NE(font, nullptr);
  LOGFONTW lf{};
  ASSERT_NE(::GetObjectW(font, sizeof lf, &lf), 0);
  EXPECT_STREQ(lf.lfFaceName, L"MS Sans Serif");
  HDC dc = ::GetDC(nullptr);
  // A negative lfHeight is the character height without internal leading. At 96 dpi, MulDiv(8, 96,
  // 72) rounds 10.67 to 11, so the expected height is -11.
  const int pixels_for_8_points = -::MulDiv(8, ::GetDeviceCaps(dc, LOGPIXELSY), 72);
  ::ReleaseDC(nullptr, dc);
  EXPECT_EQ(lf.lfHeight, pixels_for_8_points);
  // Four horizontal and eight vertical dialog units are one base unit each, so right and bottom
  // here are the base units in pixels.
  RECT units = dialog_units_to_pixels(held.window(), 0, 0, 4, 8);
  EXPECT_EQ(units.right, 6);
  EXPECT_EQ(units.bottom, 13);
}

// The parameter is a template id, so each catalogue dialog gets its own test.
class TemplateLayout : public ::testing::TestWithParam<int> {};

TEST_P(TemplateLayout, ControlsAtTheirPlacesWithTheirKindsInTemplateTabOrder) {
  const DialogTemplate* t = find_template(GetParam());
  ASSERT_NE(t, nullptr);
  // The procedure reports every event as handled, so the layout seen is the front end's alone.
  OwnedDialog held(t->id, [](DialogHandle, const DialogEvent&) { return ProcResult::Handled; });
  HWND dialog = held.window();
  ASSERT_NE(dialog, nullptr);

  // A pop-up without owner, with a title bar, a close box and a fixed modal
  // frame, and neither minimise nor maximise box.
  const LONG_PTR style = ::GetWindowLongPtrW(dialog, GWL_STYLE);
  // A null owner means the dialog was created without a parent window.
  EXPECT_EQ(::GetWindow(dialog, GW_OWNER), nullptr);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_TRUE(style & DS_MODALFRAME);
  EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
  EXPECT_EQ(::GetMenu(dialog), nullptr);
  EXPECT_EQ(narrow(text_of(dialog).c_str()), t->caption);
  EXPECT_EQ(template_id_of(dialog), t->id);
  RECT client{};
  ::GetClientRect(dialog, &client);
  // The client area must be the template's width and height converted from dialog units, with no
  // extra border counted.
  RECT size = dialog_units_to_pixels(dialog, 0, 0, t->width, t->height);
  EXPECT_EQ(client.right, size.right);
  EXPECT_EQ(client.bottom, size.bottom);

  const std::vector<HWND> controls = children_in_order(dialog);
  // Equal counts are needed before pairing windows and template entries by index in the loop
  // below.
  ASSERT_EQ(controls.size(), t->controls.size());
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const ControlTemplate& c = t->controls[i];
    HWND w = controls[i];
    SCOPED_TRACE("control index " + std::to_string(i) + " id " + std::to_string(c.id));
    EXPECT_EQ(class_of(w), expected_class(c.kind));
    // Compared as WORD because template control ids are 16-bit, while GetDlgCtrlID returns an int.
    EXPECT_EQ(static_cast<WORD>(::GetDlgCtrlID(w)), static_cast<WORD>(c.id));
    EXPECT_TRUE(::IsWindowVisible(w));
    const LONG_PTR cs = ::GetWindowLongPtrW(w, GWL_STYLE);
    EXPECT_EQ((cs & WS_TABSTOP) != 0, is_tab_stop(c));
    const RECT want = dialog_units_to_pixels(dialog, c.x, c.y, c.width, c.height);
    const RECT got = client_rect_of(dialog, w);
    switch (c.kind) {
      case ControlKind::DropDownList:
        // The closed box; the template's height includes the dropped list.
        EXPECT_EQ(got.left, want.left);
        EXPECT_EQ(got.top, want.top);
        EXPECT_EQ(got.right, want.right);
        // The combo window covers only the closed box, so its bottom lies above the template's
        // bottom.
        EXPECT_LT(got.bottom, want.bottom);
        // The combo type sits in the low bits, and CBS_DROPDOWNLIST shares bits with the simple
        // and drop-down types. Masking and then comparing for equality tells them apart where a
        // bit test would not.
        EXPECT_EQ(cs & 0xF, CBS_DROPDOWNLIST);
        break;
      case ControlKind::Icon:
        // An icon control takes its picture's size.
        EXPECT_EQ(got.left, want.left);
        EXPECT_EQ(got.top, want.top);
        // 32 by 32 pixels whatever the template's width and height were.
        EXPECT_EQ(got.right - got.left, 32);
        EXPECT_EQ(got.bottom - got.top, 32);
        // A non-zero STM_GETICON means an icon was actually set on the control.
        EXPECT_NE(::SendMessageW(w, STM_GETICON, 0, 0), 0);
        break;
      default: EXPECT_TRUE(got == want) << "got " << show(got) << ", want " << show(want); break;
    }
    switch (c.kind) {
      case ControlKind::PushButton:
      case ControlKind::DefaultPushButton:
        EXPECT_EQ(narrow(text_of(w).c_str()), c.text);
        // The button type is the low four bits of the style; only the default kind may carry
        // BS_DEFPUSHBUTTON.
        EXPECT_EQ((cs & 0xF) == BS_DEFPUSHBUTTON, c.kind == ControlKind::DefaultPushButton);
        // A button has the default kind exactly when its id is the template's default_button. If
        // that id names no button, no control may have the default kind.
        EXPECT_EQ(c.kind == ControlKind::DefaultPushButton, c.id == t->default_button);
        break;
      case ControlKind::Label: EXPECT_EQ(narrow(text_of(w).c_str()), c.text); break;
      case ControlKind::ReadOnlyMultiLine:
        EXPECT_TRUE(cs & ES_MULTILINE);
        EXPECT_TRUE(cs & ES_READONLY);
        EXPECT_FALSE(cs & (WS_BORDER | WS_HSCROLL | WS_VSCROLL));
        break;
      case ControlKind::ReadOnlySingleLine:
        EXPECT_TRUE(cs & ES_READONLY);
        EXPECT_FALSE(cs & ES_MULTILINE);
        // The template's border flag shows as the sunken client edge in the extended style, not as
        // WS_BORDER.
        EXPECT_EQ((::GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0,
                  (c.flags & kFlagBorder) != 0);
        break;
      case ControlKind::Entry:
        EXPECT_FALSE(cs & ES_READONLY);
        EXPECT_EQ((cs & ES_UPPERCASE) != 0, (c.flags & kFlagUpperCase) != 0);
        EXPECT_EQ((cs & ES_PASSWORD) != 0, (c.flags & kFlagPassword) != 0);
        break;
      case ControlKind::Ipv4Field: {
        int boxes = 0;
        // Counts the address control's own children, which should be its four number boxes.
        for (HWND b = ::GetWindow(w, GW_CHILD); b; b = ::GetWindow(b, GW_HWNDNEXT)) ++boxes;
        EXPECT_EQ(boxes, 4);
        break;
      }
      default: break;
    }
  }

  // The tab order visits the tab stops in template order, starting with the
  // one that has the focus first (the procedure left it to the front end).
  std::vector<int> want_order;
  for (std::size_t i = 0; i < t->controls.size(); ++i)
    if (is_tab_stop(t->controls[i])) want_order.push_back(static_cast<int>(i));
  // At least one tab stop is required, since front() is read below.
  ASSERT_FALSE(want_order.empty());
  HWND first = nullptr;
  // Focus belongs to the thread that owns the dialog, so it is read there.
  held.on_core([&](DialogHandle) { first = ::GetFocus(); });
  // top_control lifts the focus window, which may be an inner box of a compound control, to the
  // dialog's direct child before its index is looked up.
  EXPECT_EQ(index_of(controls, top_control(dialog, first)), want_order.front());
  std::vector<int> order;
  HWND at = controls[static_cast<std::size_t>(want_order.front())];
  // Makes exactly one step per tab stop, so the check covers one full round and not the wrap back
  // to the first stop.
  for (std::size_t n = 0; n < want_order.size(); ++n) {
    order.push_back(index_of(controls, top_control(dialog, at)));
    // FALSE asks for the next tab stop, not the previous one.
    at = ::GetNextDlgTabItem(dialog, at, FALSE);
  }
  EXPECT_EQ(order, want_order);
}

// Ids in catalogue order, so the suite instances follow the catalogue.
std::vector<int> all_template_ids() {
  std::vector<int> ids;
  for (const DialogTemplate& t : dialog_catalogue()) ids.push_back(t.id);
  return ids;
}

// Instances are named "Dialog" followed by the id, for example "Dialog12".
INSTANTIATE_TEST_SUITE_P(Catalogue, TemplateLayout, ::testing::ValuesIn(all_template_ids()),
                         [](const auto& p) { return "Dialog" + std::to_string(p.param); });

TEST(Templates, AreHiddenUntilShown) {
  // Each flag starts at the opposite of the expected value, so a store that never happened fails
  // the check.
  std::atomic<bool> visible_at_init{true};
  std::atomic<bool> visible_after_create{true};
  std::atomic<bool> visible_after_show{false};
  // The procedure lambda captures nothing, so it reaches the flag through this static pointer.
  static std::atomic<bool>* at_init = &visible_at_init;
  CoreThread core([&] {
    DialogHandle d = win_create_modeless(
        nullptr, kDlgUpload,
        [](DialogHandle dh, const DialogEvent& e) {
          // Visibility is sampled during the Init event, before creation returns.
          if (e.kind == DialogEventKind::Init) at_init->store(::IsWindowVisible(dialog_window(dh)));
          return ProcResult::Handled;
        },
        nullptr);
    visible_after_create.store(::IsWindowVisible(dialog_window(d)));
    win_show(d);
    visible_after_show.store(::IsWindowVisible(dialog_window(d)));
    win_destroy(d);
  });
  // finish reports whether the core thread's body completed; the flags are read only after that.
  ASSERT_TRUE(core.finish());
  EXPECT_FALSE(visible_at_init.load());
  EXPECT_FALSE(visible_after_create.load());
  EXPECT_TRUE(visible_after_show.load());
}

// ---------------------------------------------------------------------------
// Keyboard and close box, as the Qt front end's table has them.

using ::zuv::test::KeyAct;
using ::zuv::test::KeyCase;

class KeyboardAndCloseBox : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyboardAndCloseBox, ReachTheProcedureAsCommands) {
  const KeyCase& k = GetParam();
  // Clearing the record keeps earlier cases' events out of this case's outcome.
  record().clear();
  // Starts at -100, so a modal run that never returned its result leaves that value for the
  // outcome check.
  std::atomic<int> result{-100};
  int id = k.dialog;
  CoreThread core([&] { result.store(win_run_modal(nullptr, id, recording_proc, &id)); });
  // The dialog is looked up by the core thread's id and the template, as it is created on that
  // thread.
  HWND dialog = wait_for_dialog(core.id(), k.dialog);
  ASSERT_NE(dialog, nullptr);
  if (k.focus) {
    HWND control = ::GetDlgItem(dialog, k.focus);
    ASSERT_NE(control, nullptr);
    ::PostMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
    // Focus moves only when the owner pumps, so the key presses wait until it has arrived or five
    // seconds pass.
    ASSERT_TRUE(
        wait_until([&] { return top_control(dialog, focus_of(core.id())) == control; }, 5000));
  }
  for (KeyAct a : k.acts) {
    // Keys go to the owner thread's focused window, or to the dialog when nothing has the focus.
    HWND target = focus_of(core.id());
    if (!target) target = dialog;
    switch (a) {
      case KeyAct::Enter: post_key(target, VK_RETURN); break;
      case KeyAct::Escape: post_key(target, VK_ESCAPE); break;
      case KeyAct::Space: post_key(target, VK_SPACE); break;
      // What the close box sends when it is clicked.
      case KeyAct::Close: ::PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); break;
    }
  }
  ASSERT_TRUE(core.finish());
  ::zuv::test::expect_key_case_outcome(k, result.load());
  // After a modal run ends, its window must be destroyed, not just hidden.
  EXPECT_FALSE(::IsWindow(dialog));
}

INSTANTIATE_TEST_SUITE_P(Table, KeyboardAndCloseBox,
                         ::testing::ValuesIn(::zuv::test::keyboard_and_close_box_cases()),
                         [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------
// Control kinds.

// Types the characters into whichever window of the owning thread has the
// focus, one at a time, as the keyboard's character messages.
void type_into(OwnedDialog& held, const char* keys) {
  // Sent on the owner thread because GetFocus reports only the calling thread's focus. Each
  // character is one WM_CHAR with a repeat count of 1.
  held.on_core([keys](DialogHandle) {
    for (const char* k = keys; *k; ++k)
      ::SendMessageW(::GetFocus(), WM_CHAR, static_cast<WPARAM>(*k), 1);
  });
}

// One address-field case: the keys typed and the text expected back.
struct AddressCase {
  const char* name;
  const char* keys;
  const char* text;  // what the port reads back
};

class AddressField : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressField, YieldsTheDottedFormOfWhatWasTyped) {
  const AddressCase& c = GetParam();
  OwnedDialog held(kDlgAddress);
  ASSERT_NE(held.window(), nullptr);
  // Focuses the address control first, so typed characters reach its first number box.
  held.on_core([](DialogHandle d) { win_set_focus(d, 1000); });
  type_into(held, c.keys);
  std::string got;
  held.on_core([&](DialogHandle d) {
    char text[64];
    win_get_text(d, 1000, text, sizeof text);
    got = text;
  });
  EXPECT_EQ(got, c.text);
}

// "192168120" shows the box moving on after three digits, giving 192, 168 and 120, then an empty
// fourth box and a trailing dot. In ".1..2" each dot typed into an empty box is dropped, so only 1
// and 2 land, in the first two boxes.
INSTANTIATE_TEST_SUITE_P(
    Table, AddressField,
    ::testing::Values(AddressCase{"Plain", "10.1.0.13", "10.1.0.13"},
                      AddressCase{"ThirdDigitMovesOn", "192168120", "192.168.120."},
                      AddressCase{"DotInEmptyBoxIgnored", ".1..2", "1.2.."},
                      AddressCase{"OtherCharactersNotTaken", "a1b2.3 x", "12.3.."},
                      AddressCase{"Empty", "", "..."}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(AddressField, TextSetByTheProgramReadsBack) {
  OwnedDialog held(kDlgAddressPhone);
  std::string got;
  held.on_core([&](DialogHandle d) {
    win_set_text(d, 1000, "192.168.1.20");
    char text[64];
    win_get_text(d, 1000, text, sizeof text);
    got = text;
  });
  EXPECT_EQ(got, "192.168.1.20");
}

// The serial field is upper-cased on input, so lower-case keys read back in capitals.
TEST(EntryFields, SerialUpperCasesAndPasswordMasksAndReadsCutAtCapacity) {
  OwnedDialog serial(kDlgSerial);
  serial.on_core([](DialogHandle d) { win_set_focus(d, 1027); });
  type_into(serial, "zuv41a-7b");
  std::string serial_text;
  serial.on_core([&](DialogHandle d) {
    char text[20];
    win_get_text(d, 1027, text, sizeof text);
    serial_text = text;
  });
  EXPECT_EQ(serial_text, "ZUV41A-7B");

  OwnedDialog password(kDlgPassword);
  password.on_core([](DialogHandle d) { win_set_focus(d, 1005); });
  type_into(password, "secret123");
  // A non-zero password character means the field shows a mask instead of the typed text.
  EXPECT_NE(::SendMessageW(::GetDlgItem(password.window(), 1005), EM_GETPASSWORDCHAR, 0, 0), 0);
  std::vector<::zuv::test::TextRead> reads;
  // The shared capacity reads run on the owner thread and must match the same table the other
  // front ends use.
  password.on_core([&](DialogHandle d) { reads = ::zuv::test::exercise_capacity_reads(d); });
  EXPECT_EQ(reads, ::zuv::test::kCapacityReads);
}

// The first line count comes from the text the shared exercise leaves in the field; the second
// comes after one line with no CRLF.
TEST(TextFields, MultiLineBreaksOnlyAtCrLfAndDoesNotWrap) {
  OwnedDialog confirm(kDlgConfirm);
  HWND multi = ::GetDlgItem(confirm.window(), 1007);
  ASSERT_NE(multi, nullptr);
  std::vector<LRESULT> lines;
  ::zuv::test::FieldTexts read;
  confirm.on_core([&](DialogHandle d) {
    // Read back, the fields give what they show.
    read = ::zuv::test::exercise_field_texts(d);
    lines.push_back(::SendMessageW(multi, EM_GETLINECOUNT, 0, 0));
    win_set_text(d, 1007,
                 "a line far longer than the field is wide, which must not be wrapped into "
                 "several lines of the field");
    lines.push_back(::SendMessageW(multi, EM_GETLINECOUNT, 0, 0));
  });
  // Two lines before, then one: the long text stays on a single line instead of wrapping.
  EXPECT_EQ(lines, (std::vector<LRESULT>{2, 1}));
  EXPECT_EQ(read.multi_line, ::zuv::test::kMultiLineRead);
  EXPECT_EQ(read.single_line, ::zuv::test::kSingleLineRead);
}

using ::zuv::test::ProgressCase;

class ProgressBar : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressBar, ClampsToTheNearerEndInOrder) {
  const ProgressCase& c = GetParam();
  OwnedDialog held(kDlgUpload);
  held.on_core([&](DialogHandle d) { ::zuv::test::apply_progress_steps(d, c); });
  HWND bar = ::GetDlgItem(held.window(), kIdProgress);
  ASSERT_NE(bar, nullptr);
  PBRANGE range{};
  ::SendMessageW(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
  EXPECT_EQ(range.iLow, 0);
  // The range must start at 0 and end at the case's maximum after all steps are applied.
  EXPECT_EQ(range.iHigh, c.maximum);
  // A position may be held for the screen until the owner's next pump.
  wait_until([&] { return ::SendMessageW(bar, PBM_GETPOS, 0, 0) == c.value; }, 2000);
  EXPECT_EQ(::SendMessageW(bar, PBM_GETPOS, 0, 0), c.value);
}

INSTANTIATE_TEST_SUITE_P(Table, ProgressBar, ::testing::ValuesIn(::zuv::test::progress_bar_cases()),
                         [](const auto& p) { return std::string(p.param.name); });

// What reached the dialog's window and its controls, in order: captions
// ("title TEXT"), bar positions ("bar N"), ranges ("range N") and control
// texts ("text ID TEXT"), as the owner thread's window procedures got them.
std::vector<std::string>* g_screen = nullptr;
// Messages are recorded only while both this and g_screen are set, which ScreenRecorder does for
// its lifetime.
HWND g_screen_dialog = nullptr;

// A WH_CALLWNDPROC hook on the owner thread sees each message sent to that thread's windows before
// their window procedure runs.
LRESULT CALLBACK record_screen(int code, WPARAM wp, LPARAM lp) {
  const auto* m = reinterpret_cast<const CWPSTRUCT*>(lp);
  if (code == HC_ACTION && g_screen && g_screen_dialog) {
    if (m->hwnd == g_screen_dialog && m->message == WM_SETTEXT) {
      g_screen->push_back("title " + narrow(reinterpret_cast<const wchar_t*>(m->lParam)));
    } else if (::GetParent(m->hwnd) == g_screen_dialog) {
      const int id = ::GetDlgCtrlID(m->hwnd);
      if (m->message == PBM_SETPOS)
        g_screen->push_back("bar " + std::to_string(m->wParam));
      else if (m->message == PBM_SETRANGE)
        g_screen->push_back("range " + std::to_string(HIWORD(m->lParam)));
      else if (m->message == WM_SETTEXT)
        g_screen->push_back("text " + std::to_string(id) + " " +
                            narrow(reinterpret_cast<const wchar_t*>(m->lParam)));
    }
  }
  // Passes every message on, so recording never changes what the windows receive.
  return ::CallNextHookEx(nullptr, code, wp, lp);
}

// Records what reaches the screen of a dialog owned by another thread while
// it lives.
class ScreenRecorder {
 public:
  // The globals are set before the hook goes in, so the first hooked message already has a record
  // to go to. Only one recorder can be alive at a time.
  explicit ScreenRecorder(OwnedDialog& held) : held_(held) {
    g_screen = &seen_;
    g_screen_dialog = held.window();
    held.on_core([this](DialogHandle) {
      // Installed on the owner thread, so GetCurrentThreadId names the thread whose messages are
      // watched.
      hook_ = ::SetWindowsHookExW(WH_CALLWNDPROC, record_screen, nullptr, ::GetCurrentThreadId());
    });
  }
  // Unhooks on the owner thread before clearing the globals.
  ~ScreenRecorder() {
    held_.on_core([this](DialogHandle) { ::UnhookWindowsHookEx(hook_); });
    g_screen = nullptr;
    g_screen_dialog = nullptr;
  }
  bool hooked() const { return hook_ != nullptr; }
  // What reached the screen so far (read on the owner thread).
  std::vector<std::string> seen() {
    std::vector<std::string> copy;
    held_.on_core([&](DialogHandle) { copy = seen_; });
    return copy;
  }

 private:
  OwnedDialog& held_;
  HHOOK hook_ = nullptr;
  std::vector<std::string> seen_;
};

// rfind with position 0 tests only for a match at the start; each match adds 1.
std::size_t count_starting(const std::vector<std::string>& seen, const std::string& prefix) {
  std::size_t n = 0;
  for (const std::string& s : seen) n += s.rfind(prefix, 0) == 0;
  return n;
}

// Two thousand positions and titles are set in one owner-thread call, with no pump in between.
TEST(Titles, ABurstReachesTheScreenOncePerPeriodAndTheLastShows) {
  OwnedDialog held(kDlgUpload);
  ScreenRecorder screen(held);
  ASSERT_TRUE(screen.hooked());
  ULONGLONG burst_ms = 0;
  held.on_core([&](DialogHandle d) {
    win_progress_range(d, kIdProgress, 0, 2000);
    const ULONGLONG start = ::GetTickCount64();
    char title[64];
    for (int i = 1; i <= 2000; ++i) {
      win_progress_position(d, kIdProgress, i);
      std::snprintf(title, sizeof title, "Uploading %d/2000", i);
      win_set_title(d, title);
    }
    win_set_title(d, "Updating ZUV@10.1.0.13 & [*]");
    burst_ms = ::GetTickCount64() - start;
  });
  // The owner pumps: the last of each reaches the screen after a period.
  HWND bar = ::GetDlgItem(held.window(), kIdProgress);
  EXPECT_TRUE(wait_until(
      [&] {
        return narrow(text_of(held.window()).c_str()) == "Updating ZUV@10.1.0.13 & [*]" &&
               ::SendMessageW(bar, PBM_GETPOS, 0, 0) == 2000;
      },
      2000));
  const std::vector<std::string> seen = screen.seen();
  // The burst ran without a pump: at most one showing per period went to
  // the screen during it, and one after it.
  const std::size_t most = static_cast<std::size_t>(burst_ms / kRefreshPeriodMs) + 2;
  EXPECT_LE(count_starting(seen, "title "), most) << "burst of " << burst_ms << " ms";
  EXPECT_LE(count_starting(seen, "bar "), most) << "burst of " << burst_ms << " ms";
  ASSERT_FALSE(seen.empty());
  // The final title must be the last thing recorded, after any held position.
  EXPECT_EQ(seen.back(), "title Updating ZUV@10.1.0.13 & [*]");
}

// Held titles and positions never overtake the changes made after them, nor
// fall behind those made before them: the screen gets the calls' order with
// only the superseded settings left out.
TEST(Titles, HeldSettingsKeepTheirPlaceAmongOtherChanges) {
  OwnedDialog held(kDlgUpload);
  ScreenRecorder screen(held);
  ASSERT_TRUE(screen.hooked());
  const std::vector<std::string> calls = {"title A",  "bar 5",   "title B",  "bar 6",
                                          "text 2 X", "title C", "range 9",  "bar 7",
                                          "title D",  "bar 8",   "text 2 Y", "title E"};
  held.on_core([&](DialogHandle d) {
    win_progress_range(d, kIdProgress, 0, 100);
    for (const std::string& call : calls) {
      // The value is the part after the last space, so "text 2 X" gives "X" and "bar 5" gives "5".
      const std::string value = call.substr(call.rfind(' ') + 1);
      if (call.rfind("title ", 0) == 0) win_set_title(d, value.c_str());
      if (call.rfind("bar ", 0) == 0) win_progress_position(d, kIdProgress, std::stoi(value));
      if (call.rfind("range ", 0) == 0)
        win_progress_range(d, kIdProgress, 0, static_cast<std::uint16_t>(std::stoi(value)));
      if (call.rfind("text ", 0) == 0) win_set_text(d, kIdCancel, value.c_str());
    }
  });
  EXPECT_TRUE(wait_until([&] { return narrow(text_of(held.window()).c_str()) == "E"; }, 2000));
  std::vector<std::string> seen = screen.seen();
  seen.erase(seen.begin());  // the range before the calls
  // Each shown change is a call, in the calls' order.
  std::size_t next = 0;
  // Each seen entry must be found at or after the entry that matched before it, so the record is a
  // subsequence of the calls in their order.
  for (const std::string& s : seen) {
    std::size_t at = next;
    while (at < calls.size() && calls[at] != s) ++at;
    ASSERT_LT(at, calls.size()) << s << " out of order in " << ::testing::PrintToString(seen);
    next = at + 1;
  }
  // Nothing that is not a title or a position is left out, nor the last
  // of each before it.
  for (const char* must :
       {"bar 6", "title B", "text 2 X", "range 9", "text 2 Y", "bar 8", "title E"})
    EXPECT_NE(std::find(seen.begin(), seen.end(), must), seen.end())
        << must << " not in " << ::testing::PrintToString(seen);
}

TEST(DropDownList, AddsSelectsAndReadsTheSelection) {
  OwnedDialog held(kDlgAddress);
  ::zuv::test::DropDownOutcome got;
  // The shared drop-down exercise runs on the owner thread and its outcome is compared with the
  // common tables.
  held.on_core([&](DialogHandle d) { got = ::zuv::test::exercise_drop_down(d); });
  EXPECT_EQ(got.selected, ::zuv::test::kDropDownSelections);
  EXPECT_EQ(got.text, ::zuv::test::kDropDownText);
}

TEST(Centring, MovesTheWindowToTheMiddleOfThePrimaryScreen) {
  OwnedDialog held(kDlgWelcome);
  ::zuv::test::Centring got;
  held.on_core([&](DialogHandle d) { got = ::zuv::test::exercise_centring(d); });
  const int screen_w = ::GetSystemMetrics(SM_CXSCREEN);
  const int screen_h = ::GetSystemMetrics(SM_CYSCREEN);
  EXPECT_EQ(got.screen_width, screen_w);
  EXPECT_EQ(got.screen_height, screen_h);
  RECT r{};
  ::GetWindowRect(held.window(), &r);
  EXPECT_EQ(got.rect.right - got.rect.left, r.right - r.left);
  // The shift halves the difference. A 1024-pixel screen and a 300-pixel window give left (1024 -
  // 300) >> 1 = 362.
  EXPECT_EQ(r.left, (screen_w - (r.right - r.left)) >> 1);
  EXPECT_EQ(r.top, (screen_h - (r.bottom - r.top)) >> 1);
}

}  // namespace
}  // namespace zuv::win32::test
