// Sequences of windowing-port calls that every front end (Qt, Win32, scripted) must
// answer alike. Each runs on the thread that owns the dialog.
#pragma once

#include <atomic>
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
inline const std::vector<TextRead> kCapacityReads = {{64, 9, "secret123"}, {10, 9, "secret123"},
                                                     {5, 4, "secr"},       {1, 0, ""},
                                                     {5, 3, "abc"},        {8, 5, "abc\xc3\xa9"}};
void PrintTo(const TextRead& r, std::ostream* out);

// Reads the screen size and a dialog's outer rectangle through the port, then
// centres the dialog as the core's dialogs centre themselves.
struct Centring {
  int screen_width = 0;
  int screen_height = 0;
  WindowRect rect{};
};
Centring exercise_centring(DialogHandle dialog);

// Sets texts with every kind of line break into the read-only multi-line
// field (1007) and single-line field (1002) of a confirm dialog and reads them
// back: the multi-line field keeps only "\r\n" as a break, the single-line
// field shows every break as a blank.
struct FieldTexts {
  std::string multi_line;
  std::string single_line;
};
FieldTexts exercise_field_texts(DialogHandle confirm_dialog);
inline constexpr const char* kMultiLineRead = "one\r\ntwo three four";
inline constexpr const char* kSingleLineRead = "A B C D";

// What reached a thread's dialog while the thread showed a message box, as
// it happened.
struct BoxDelivery {
  std::atomic<bool> command_handled{false};  // the command another thread sent
  std::atomic<int> ticks{0};                 // of the timer that command started
  std::atomic<bool> all_on_owner{true};      // procedure and ticks on its thread
  std::atomic<bool> returned{false};         // the box has returned
};
// On the calling thread: a modeless connecting dialog, shown; another thread
// sends it command 1 (as the discovery worker does), and the calling thread
// shows a task-modal box at once. The dialog's procedure, given the command,
// starts a 10 ms timer of the dialog. The front end's test dismisses the box
// once kBoxTicks ticks have come (the scripted user after 1 + kBoxTicks
// messages). Then the timer stops and the dialog goes.
void exercise_box_delivery(BoxDelivery* seen);
inline constexpr int kBoxTicks = 3;

// Two modeless dialogs of the calling thread; another thread sends command 1
// to the second while the calling thread pumps only the first, at most 5000
// times a millisecond apart. Whether the pump handled the command (the sender
// returned and the second dialog's procedure was told it, on the calling
// thread).
bool exercise_sent_while_pumping_another();

}  // namespace zuv::test
