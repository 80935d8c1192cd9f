/*
 * Implements the shared event record and the two recording dialog procedures used by every front
 * end's tests. Record guards its two parallel vectors with one mutex, so any thread may add while
 * another lists, and the list calls return copies. recording_proc records each event first. It
 * then hands dialogs remembered at init as welcome dialogs to the core's welcome procedure, and
 * otherwise ends the modal run itself.
 */
#include "frontends/recording.h"

#include <algorithm>

#include "core/ui/catalogue.h"
#include "core/wizard/wizard.h"

namespace zuv::test {

// Both vectors grow under one lock, so index i of each describes the same event.
void Record::add(const std::string& event) {
  std::lock_guard lock(mutex);
  events.push_back(event);
  threads.push_back(std::this_thread::get_id());
}

std::vector<std::string> Record::list() {
  std::lock_guard lock(mutex);
  return events;
}

std::vector<std::thread::id> Record::thread_list() {
  std::lock_guard lock(mutex);
  return threads;
}

void Record::clear() {
  std::lock_guard lock(mutex);
  events.clear();
  threads.clear();
}

Record& record() {
  // Heap-allocated and never deleted, so record() stays usable even while statics are being
  // destroyed.
  static Record* r = new Record;
  return *r;
}

namespace {

// The welcome dialogs recorded, whose own procedure decides (a handle stays
// unique for the process).
std::mutex g_welcome_mutex;
// Handles are appended at init and never removed.
std::vector<DialogHandle> g_welcome_dialogs;

bool is_welcome(DialogHandle dialog) {
  std::lock_guard lock(g_welcome_mutex);
  return std::find(g_welcome_dialogs.begin(), g_welcome_dialogs.end(), dialog) !=
         g_welcome_dialogs.end();
}

}  // namespace

ProcResult recording_proc(DialogHandle dialog, const DialogEvent& event) {
  switch (event.kind) {
    case DialogEventKind::Init:
      record().add("init");
      // The creation parameter may be null. Only a pointer to an int equal to kDlgWelcome marks
      // the dialog.
      if (event.param && *static_cast<const int*>(event.param) == kDlgWelcome) {
        std::lock_guard lock(g_welcome_mutex);
        g_welcome_dialogs.push_back(dialog);
      }
      break;
    case DialogEventKind::Close: record().add("close"); break;
    case DialogEventKind::Command: record().add("command " + std::to_string(event.id)); break;
  }
  // Checked after recording, so welcome dialogs' events are recorded too.
  if (is_welcome(dialog)) return welcome_dialog_proc(dialog, event);
  switch (event.kind) {
    case DialogEventKind::Init: return ProcResult::Handled;
    // Leaves the close box to the port, which turns it into command 2.
    case DialogEventKind::Close: return ProcResult::NotHandled;
    case DialogEventKind::Command:
      // For example, command 1 ends the run with 1, command 2 with 0, and command 1029 with 1029.
      win_end_dialog(dialog, event.id == kIdOk ? 1 : event.id == kIdCancel ? 0 : event.id);
      return ProcResult::Handled;
  }
  return ProcResult::NotHandled;
}

// Unlike recording_proc, this procedure does not record init and never ends the dialog.
ProcResult recording_modeless_proc(DialogHandle, const DialogEvent& event) {
  switch (event.kind) {
    case DialogEventKind::Init: return ProcResult::Handled;
    case DialogEventKind::Close: record().add("close"); return ProcResult::NotHandled;
    case DialogEventKind::Command:
      record().add("command " + std::to_string(event.id));
      return ProcResult::Handled;
  }
  return ProcResult::NotHandled;
}

}  // namespace zuv::test
