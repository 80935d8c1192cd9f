// Case tables that every windowing front end must pass alike: the keyboard and
// close box (Qt, Win32, scripted), and the progress bar (Qt, Win32). Each
// front end's test drives its own widgets, or its script, from these rows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/ui/catalogue.h"
#include "frontends/recording.h"
#include "port/windowing.h"

namespace zuv::test {

enum class KeyAct { Enter, Escape, Space, Close };

struct KeyCase {
  const char* name;
  int dialog;
  int focus;  // control id given the focus first; 0 keeps the default focus
  std::vector<KeyAct> acts;
  std::vector<std::string> events;  // what the procedure was told after "init"
  int result;                       // of the modal run (see recording_proc: the
                                    // welcome dialog's own procedure ends it
                                    // with 1 for either button)
};

inline void PrintTo(const KeyCase& k, std::ostream* out) { *out << k.name; }

inline const std::vector<KeyCase>& keyboard_and_close_box_cases() {
  using A = KeyAct;
  static const std::vector<KeyCase> cases = {
      // Welcome: Enter takes the default button although "Recover Firmware"
      // has the focus; Escape gives command 2 as in any dialog, which the
      // welcome procedure ignores, so the dialog stays open for the close
      // box, which the procedure handles itself.
      {"WelcomeEnter", kDlgWelcome, 0, {A::Enter}, {"command 1028"}, 1},
      {"WelcomeSpaceOnFocusedButton", kDlgWelcome, 0, {A::Space}, {"command 1029"}, 1},
      {"WelcomeEscapeIsLeftToItsProcedure",
       kDlgWelcome,
       0,
       {A::Escape, A::Close},
       {"command 2", "close"},
       0},
      {"WelcomeCloseBox", kDlgWelcome, 0, {A::Close}, {"close"}, 0},
      // Warning: Cancel is the default button, even with Continue focused.
      {"WarningEnterIsCancel", kDlgWarning, kIdOk, {A::Enter}, {"command 2"}, 0},
      {"WarningEscape", kDlgWarning, 0, {A::Escape}, {"command 2"}, 0},
      {"WarningCloseBox", kDlgWarning, 0, {A::Close}, {"close", "command 2"}, 0},
      // Address: Enter from inside the address field is OK (and only OK:
      // on Windows the field's number boxes have ids of their own, one of
      // them 1).
      {"AddressEnterInField", kDlgAddress, 1000, {A::Enter}, {"command 1"}, 1},
      {"AddressEscape", kDlgAddressPhone, 1000, {A::Escape}, {"command 2"}, 0},
      {"SerialEnter", kDlgSerial, 1027, {A::Enter}, {"command 1"}, 1},
      {"PasswordEnterInPassword", kDlgPassword, 1005, {A::Enter}, {"command 1"}, 1},
      {"ConfirmCloseBox", kDlgConfirm, 0, {A::Close}, {"close", "command 2"}, 0},
      // Connecting has no default button: Enter does nothing even with
      // Cancel focused.
      {"ConnectingEnterDoesNothing",
       kDlgConnecting,
       kIdCancel,
       {A::Enter, A::Escape},
       {"command 2"},
       0},
      // Success: its close box ends it with 0, Enter with 1.
      {"SuccessCloseBox", kDlgSuccess, 0, {A::Close}, {"close", "command 2"}, 0},
      {"SuccessEnter", kDlgSuccess, 0, {A::Enter}, {"command 1"}, 1},
      {"SuccessEscape", kDlgSuccess, 0, {A::Escape}, {"command 2"}, 0},
  };
  return cases;
}

// After a key case's modal run: the procedure was told "init", then the
// case's events, and the run gave the case's result.
inline void expect_key_case_outcome(const KeyCase& k, int result) {
  std::vector<std::string> events = record().list();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), "init");
  events.erase(events.begin());
  EXPECT_EQ(events, k.events);
  EXPECT_EQ(result, k.result);
}

struct ProgressStep {
  bool range;  // a range 0..value, else a position
  int value;
};

struct ProgressCase {
  const char* name;
  std::vector<ProgressStep> steps;  // posted in one burst from the core thread
  int maximum;                      // what the bar shows afterwards
  int value;
};

inline void PrintTo(const ProgressCase& c, std::ostream* out) { *out << c.name; }

// Sets a progress case's ranges and positions on the bar of an upload dialog,
// in one burst, as the upload does. Owning thread.
inline void apply_progress_steps(DialogHandle upload_dialog, const ProgressCase& c) {
  for (const ProgressStep& s : c.steps) {
    if (s.range)
      win_progress_range(upload_dialog, kIdProgress, 0, static_cast<std::uint16_t>(s.value));
    else
      win_progress_position(upload_dialog, kIdProgress, s.value);
  }
}

inline const std::vector<ProgressCase>& progress_bar_cases() {
  static const std::vector<ProgressCase> cases = {
      {"AboveRangeShowsTheTop", {{true, 100}, {false, 250}}, 100, 100},
      {"BelowRangeShowsTheBottom", {{true, 100}, {false, -7}}, 100, 0},
      {"SixteenBitRange", {{true, 65535}, {false, 65534}}, 65535, 65534},
      // A wider range keeps the clamped position; the last position wins.
      {"WiderRangeKeepsClampedPosition", {{true, 100}, {false, 500}, {true, 1000}}, 1000, 100},
      {"NarrowerRangeClampsPosition", {{true, 1000}, {false, 700}, {true, 50}}, 50, 50},
      {"ManyPositionsThenRange",
       {{true, 2049}, {false, 1}, {false, 2}, {false, 2049}, {true, 1562}, {false, 0}, {false, 3}},
       1562,
       3},
  };
  return cases;
}

}  // namespace zuv::test
