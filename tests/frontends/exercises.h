// Sequences of windowing-port calls that every front end (Qt, Win32) must
// answer alike. Each runs on the thread that owns the dialog.
#pragma once

#include <ostream>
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

// Reads the password field of a password dialog, which holds "secret123", at
// the capacities 64, 10, 5 and 1; then puts a text ending in a two-byte
// character into the user field and reads it cut at 5 and whole at 8. A
// read yields at most capacity - 1 bytes and never ends inside a character.
struct TextRead {
  int capacity;
  int count;
  std::string text;
  bool operator==(const TextRead&) const = default;
};
std::vector<TextRead> exercise_capacity_reads(DialogHandle password_dialog);
inline const std::vector<TextRead> kCapacityReads = {
    {64, 9, "secret123"}, {10, 9, "secret123"}, {5, 4, "secr"},
    {1, 0, ""},           {5, 3, "abc"},        {8, 5, "abc\xc3\xa9"}};
void PrintTo(const TextRead& r, std::ostream* out);

}  // namespace zuv::test
