// Sequences of windowing-port calls that every front end (Qt, Win32) must
// answer alike. Each runs on the thread that owns the dialog.
#pragma once

#include <string>
#include <vector>

#include "port/windowing.h"

namespace zuv::test {

// Fills the address chooser (control 1017) of an address dialog, selects
// entries and reads the selection back.
struct DropDownOutcome {
  std::vector<int> selected;  // the selected index after each step
  std::string text;           // the control's text with the third entry selected
};
DropDownOutcome exercise_drop_down(DialogHandle address_dialog);
// What every front end must report.
inline const std::vector<int> kDropDownSelections = {-1, -1, 2, -1};
inline constexpr const char* kDropDownText = "192.168.1.10";

}  // namespace zuv::test
