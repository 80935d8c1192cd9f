/*
 * Drives the windowing port through fixed call sequences and returns what the calls reported, so
 * that each front end's test can compare the results with the expected tables in the header. Each
 * exercise works on dialogs of the calling thread and returns a plain struct. The box-delivery and
 * pumping exercises also start a sender thread. They record, through namespace globals or function
 * statics, whether dialog procedures and timer callbacks ran on the calling thread.
 */
#include "frontends/exercises.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "core/ui/catalogue.h"
#include "core/ui/dialogs.h"

namespace zuv::test {

DropDownOutcome exercise_drop_down(DialogHandle d) {
  DropDownOutcome out;
  // Each read of the selection is appended to out.selected. The header expects {-1, -1, 2, -1}, so
  // adding entries alone must leave nothing selected.
  out.selected.push_back(win_list_selected(d, 1017));  // empty: none
  win_list_add(d, 1017, "10.0.0.1");
  out.selected.push_back(win_list_selected(d, 1017));  // added: still none
  win_list_add(d, 1017, "10.0.0.2");
  win_list_add(d, 1017, "192.168.1.10");
  // Index 2 is the third entry added, so the text read next should be that entry's address.
  win_list_select(d, 1017, 2);
  out.selected.push_back(win_list_selected(d, 1017));
  char t[32];
  win_get_text(d, 1017, t, sizeof t);
  out.text = t;
  // Only three entries exist, so the expected -1 afterwards means an out-of-range select clears
  // the selection instead of keeping index 2.
  win_list_select(d, 1017, 7);  // no such entry: nothing selected
  out.selected.push_back(win_list_selected(d, 1017));
  return out;
}

std::vector<TextRead> exercise_capacity_reads(DialogHandle d) {
  std::vector<TextRead> reads;
  for (int capacity : {64, 10, 5, 1}) {
    char text[64];
    // Bytes the read leaves untouched stay 'x', so the recorded text shows whether a terminator
    // landed within the capacity.
    std::memset(text, 'x', sizeof text);
    // For "secret123" at capacity 5, the read yields at most 4 bytes, giving count 4 and text
    // "secr".
    int n = win_get_text(d, 1005, text, capacity);
    reads.push_back({capacity, n, std::string(text)});
  }
  // Five bytes in total, "abc" followed by one two-byte character.
  win_set_text(d, 1003, "abc\xc3\xa9");
  // Capacity 5 allows 4 bytes, which would split the two-byte character, so the read must stop at
  // 3 ("abc"). Capacity 8 takes all 5 bytes.
  for (int capacity : {5, 8}) {
    char text[8];
    int n = win_get_text(d, 1003, text, capacity);
    reads.push_back({capacity, n, std::string(text)});
  }
  return reads;
}

void PrintTo(const TextRead& r, std::ostream* out) {
  *out << "{capacity " << r.capacity << ": " << r.count << " \"" << r.text << "\"}";
}

// The rectangle is read before centre_window runs, so the result holds the dialog's position
// before centring.
Centring exercise_centring(DialogHandle d) {
  Centring out;
  win_screen_size(&out.screen_width, &out.screen_height);
  win_window_rect(d, &out.rect);
  centre_window(d);
  return out;
}

FieldTexts exercise_field_texts(DialogHandle d) {
  FieldTexts out;
  char text[64];
  win_set_text(d, 1007, "one\r\ntwo\nthree\rfour");
  win_get_text(d, 1007, text, sizeof text);
  out.multi_line = text;
  win_set_text(d, 1002, "A\r\nB\nC\rD");
  win_get_text(d, 1002, text, sizeof text);
  out.single_line = text;
  return out;
}

namespace {

// The procedure starts the timer under this id and exercise_box_delivery stops it under the same
// id.
constexpr int kBoxTimer = 7;
// Set by exercise_box_delivery before the dialog exists, because the procedure and the tick
// dereference it without a check.
BoxDelivery* g_box = nullptr;
std::thread::id g_box_owner;

// Only ever clears all_on_owner, so a single callback on another thread leaves it false for the
// rest of the run.
void note_thread() {
  if (std::this_thread::get_id() != g_box_owner) g_box->all_on_owner.store(false);
}

void box_tick(DialogHandle, int) {
  note_thread();
  g_box->ticks.fetch_add(1);
}

ProcResult box_dialog_proc(DialogHandle dialog, const DialogEvent& event) {
  if (event.kind == DialogEventKind::Command && event.id == kIdOk) {
    note_thread();
    g_box->command_handled.store(true);
    // Started from the command, so ticks can only arrive after the sent command was handled while
    // the box shows.
    win_start_timer(dialog, kBoxTimer, 10, box_tick);
  }
  return ProcResult::Handled;
}

}  // namespace

// Order matters: globals first, then the shown dialog, then the sender thread, then the box, which
// blocks until the front end's test dismisses it. The timer is stopped before the dialog is
// destroyed, and the sender is joined last.
void exercise_box_delivery(BoxDelivery* seen) {
  g_box = seen;
  g_box_owner = std::this_thread::get_id();
  DialogHandle d = win_create_modeless(nullptr, kDlgConnecting, box_dialog_proc, nullptr);
  win_show(d);
  std::thread sender([d] { win_send_command(d, kIdOk); });
  win_message_box(nullptr, "Upgrade Failed: User Abort", "ZUV Firwmare Upgrade Error",
                  BoxKind::TaskModal);
  seen->returned.store(true);
  win_stop_timer(d, kBoxTimer);
  win_destroy(d);
  sender.join();
}

bool exercise_sent_while_pumping_another() {
  // The lambdas capture nothing, so they reach this state through function statics. These persist
  // between calls, hence the reset below.
  static std::atomic<bool> told_on_owner{false};
  static std::thread::id owner;
  told_on_owner.store(false);
  owner = std::this_thread::get_id();
  DialogProc told = [](DialogHandle, const DialogEvent& event) {
    if (event.kind == DialogEventKind::Command && event.id == kIdOk)
      told_on_owner.store(std::this_thread::get_id() == owner);
    return ProcResult::Handled;
  };
  DialogProc quiet = [](DialogHandle, const DialogEvent&) { return ProcResult::Handled; };
  DialogHandle pumped = win_create_modeless(nullptr, kDlgUpload, quiet, nullptr);
  DialogHandle other = win_create_modeless(nullptr, kDlgConnecting, told, nullptr);
  // Captured by reference in the sender; the join before returning keeps it alive while the sender
  // writes it.
  std::atomic<bool> returned{false};
  std::thread sender([&] {
    win_send_command(other, kIdOk);
    returned.store(true);
  });
  // The loop is bounded at 5000 pumps 1 ms apart and stops as soon as the sender's call has
  // returned. It pumps only pumped, never other.
  for (int i = 0; i < 5000 && !returned.load(); ++i) {
    win_pump(pumped, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Both conditions must hold: the send returned, and the other dialog's procedure saw the command
  // on this thread.
  const bool handled = returned.load() && told_on_owner.load();
  win_destroy(other);
  win_destroy(pumped);
  sender.join();
  return handled;
}

}  // namespace zuv::test
