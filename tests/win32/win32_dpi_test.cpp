// Every dialog whole at the display scale the test runs at: each control lies
// inside its dialog and no text is cut. The dialogs are the screenshot
// samples, filled with the texts a run shows. Run once per scale, after the
// Wine lab's LogPixels was set to it (tests/win32/dpi_test.sh):
//
//   win32_dpi_tests --dpi N [gtest options]
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/ui/catalogue.h"
#include "frontend/samples/dialog_samples.h"
#include "frontend/win32/win32_frontend.h"
#include "port/windowing.h"
#include "win32_test_support.h"

namespace zuv::win32::test {
namespace {

int g_dpi = 0;  // the scale the lab was set to

// A rectangle in the dialog's client coordinates.
RECT in_dialog(HWND dialog, HWND window) {
  RECT r{};
  ::GetWindowRect(window, &r);
  ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

std::string describe(const RECT& r) {
  std::ostringstream s;
  s << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
  return s.str();
}

// Measures texts in a window's font.
class Measure {
 public:
  explicit Measure(HWND window) : window_(window), dc_(::GetDC(window)) {
    old_ = ::SelectObject(dc_, reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0)));
    ::GetTextMetricsW(dc_, &metrics_);
  }
  ~Measure() {
    ::SelectObject(dc_, old_);
    ::ReleaseDC(window_, dc_);
  }
  Measure(const Measure&) = delete;
  Measure& operator=(const Measure&) = delete;

  // The size of a text drawn with the flags into the width.
  SIZE drawn(const std::wstring& text, UINT flags, LONG width) {
    RECT r{0, 0, width, 0};
    ::DrawTextW(dc_, text.c_str(), static_cast<int>(text.size()), &r, flags | DT_CALCRECT);
    return SIZE{r.right - r.left, r.bottom - r.top};
  }
  LONG line_width(const std::wstring& line) {
    SIZE s{};
    ::GetTextExtentPoint32W(dc_, line.c_str(), static_cast<int>(line.size()), &s);
    return s.cx;
  }
  LONG line_height() const { return metrics_.tmHeight; }

 private:
  HWND window_;
  HDC dc_;
  HGDIOBJ old_;
  TEXTMETRICW metrics_{};
};

// The lines an edit field shows: a break at the very end starts no line
// with anything in it.
std::vector<std::wstring> lines_of(const std::wstring& text) {
  std::vector<std::wstring> lines;
  std::size_t start = 0;
  while (start < text.size() || lines.empty()) {
    const std::size_t end = text.find(L"\r\n", start);
    lines.push_back(
        text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
    if (end == std::wstring::npos) break;
    start = end + 2;
  }
  return lines;
}

// What an edit field shows, in full: its text, or its mask.
std::wstring shown_text(HWND edit) {
  const std::wstring text = text_of(edit);
  const auto mask = static_cast<wchar_t>(::SendMessageW(edit, EM_GETPASSWORDCHAR, 0, 0));
  return mask ? std::wstring(text.size(), mask) : text;
}

// Room and need of one control, for the message and the closest fit.
struct Fit {
  LONG room_width, room_height, need_width, need_height;
};

// Checks that a text fits the room an edit field formats it in: every line
// in the width, the lines in the height.
Fit edit_fit(HWND edit) {
  RECT room{};
  ::SendMessageW(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&room));
  Measure m(edit);
  LONG widest = 0;
  const std::vector<std::wstring> lines = lines_of(shown_text(edit));
  for (const std::wstring& line : lines) widest = std::max(widest, m.line_width(line));
  return Fit{room.right - room.left, room.bottom - room.top, widest,
             m.line_height() * static_cast<LONG>(lines.size())};
}

// The fit of a control's text, or none for a control without text.
bool text_fit(HWND control, const ControlTemplate& c, Fit* fit) {
  RECT client{};
  ::GetClientRect(control, &client);
  switch (c.kind) {
    case ControlKind::Label: {
      Measure m(control);
      const LONG style = ::GetWindowLongW(control, GWL_STYLE);
      const UINT no_prefix = (style & SS_NOPREFIX) ? DT_NOPREFIX : 0;
      const SIZE need =
          m.drawn(text_of(control), DT_WORDBREAK | DT_EXPANDTABS | no_prefix, client.right);
      *fit = Fit{client.right, client.bottom, need.cx, need.cy};
      return true;
    }
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton: {
      // The button's own frame takes an edge on each side.
      const LONG edge = 2 * ::GetSystemMetrics(SM_CXEDGE);
      Measure m(control);
      const SIZE need = m.drawn(text_of(control), DT_SINGLELINE, client.right);
      *fit = Fit{client.right - 2 * edge, client.bottom - 2 * edge, need.cx, need.cy};
      return true;
    }
    case ControlKind::ReadOnlyMultiLine:
    case ControlKind::ReadOnlySingleLine:
    case ControlKind::Entry: *fit = edit_fit(control); return true;
    case ControlKind::DropDownList: {
      COMBOBOXINFO info{};
      info.cbSize = sizeof info;
      if (!::GetComboBoxInfo(control, &info)) return false;
      Measure m(control);
      *fit = Fit{info.rcItem.right - info.rcItem.left, info.rcItem.bottom - info.rcItem.top,
                 m.line_width(text_of(control)), m.line_height()};
      return true;
    }
    case ControlKind::Ipv4Field: {
      // The narrowest fit of the four number boxes, each with its widest
      // number.
      bool any = false;
      for (HWND box = ::GetWindow(control, GW_CHILD); box; box = ::GetWindow(box, GW_HWNDNEXT)) {
        ::SetWindowTextW(box, L"255");
        const Fit f = edit_fit(box);
        if (!any || f.room_width - f.need_width < fit->room_width - fit->need_width) *fit = f;
        any = true;
      }
      return any;
    }
    case ControlKind::Icon:
    case ControlKind::ProgressBar: return false;
  }
  return false;
}

std::vector<HWND> children_in_order(HWND dialog) {
  std::vector<HWND> out;
  for (HWND c = ::GetWindow(dialog, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) out.push_back(c);
  return out;
}

TEST(Scale, IsTheOneTheLabWasSetTo) {
  ASSERT_GT(g_dpi, 0) << "run with --dpi N";
  HDC screen = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  EXPECT_EQ(dpi, g_dpi);
}

TEST(Scale, EveryDialogIsWholeWithControlsInsideAndNoTextCut) {
  samples::prepare_session();
  std::string closest;
  LONG closest_slack = 1 << 30;
  for (const samples::Sample& s : samples::dialog_samples()) {
    SCOPED_TRACE("dialog " + std::to_string(s.id) + " at " + std::to_string(g_dpi) + " dpi");
    DialogHandle d = samples::open_sample(s.id);
    for (int i = 0; i < 10; ++i) {
      win_pump(d, false);
      ::Sleep(5);
    }
    HWND dialog = dialog_window(d);
    ASSERT_NE(dialog, nullptr);
    const DialogTemplate* tpl = find_template(s.id);
    ASSERT_NE(tpl, nullptr);
    const std::vector<HWND> controls = children_in_order(dialog);
    ASSERT_EQ(controls.size(), tpl->controls.size());
    RECT client{};
    ::GetClientRect(dialog, &client);
    for (std::size_t i = 0; i < controls.size(); ++i) {
      const ControlTemplate& c = tpl->controls[i];
      const std::string which = "control " + std::to_string(i) + " (id " + std::to_string(c.id) +
                                ", \"" + (c.text ? c.text : "") + "\")";
      const RECT r = in_dialog(dialog, controls[i]);
      EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom)
          << which << " at " << describe(r) << " outside the client area " << describe(client);
      Fit f{};
      if (!text_fit(controls[i], c, &f)) continue;
      const std::string text = narrow(text_of(controls[i]).c_str());
      EXPECT_LE(f.need_width, f.room_width) << which << " text \"" << text << "\" cut at the side";
      EXPECT_LE(f.need_height, f.room_height) << which << " text \"" << text << "\" cut below";
      const LONG slack = std::min(f.room_width - f.need_width, f.room_height - f.need_height);
      if (slack < closest_slack) {
        closest_slack = slack;
        closest = "dialog " + std::to_string(s.id) + " " + which + ": needs " +
                  std::to_string(f.need_width) + "x" + std::to_string(f.need_height) + " of " +
                  std::to_string(f.room_width) + "x" + std::to_string(f.room_height) + " px";
      }
    }
    win_destroy(d);
  }
  std::printf("closest fit at %d dpi: %s\n", g_dpi, closest.c_str());
}

}  // namespace
}  // namespace zuv::win32::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--dpi") == 0) zuv::win32::test::g_dpi = std::atoi(argv[i + 1]);
  return RUN_ALL_TESTS();
}
