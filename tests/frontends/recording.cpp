#include "frontends/recording.h"

#include <atomic>

#include "core/ui/catalogue.h"

namespace zuv::test {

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
  static Record* r = new Record;
  return *r;
}

namespace {
// Whether the dialog being recorded handles the close box itself (dialog 141).
std::atomic<bool> g_handles_close{false};
}  // namespace

ProcResult recording_proc(DialogHandle dialog, const DialogEvent& event) {
  switch (event.kind) {
    case DialogEventKind::Init:
      record().add("init");
      g_handles_close.store(event.param && *static_cast<const int*>(event.param) == kDlgWelcome);
      return ProcResult::Handled;
    case DialogEventKind::Close:
      record().add("close");
      if (g_handles_close.load()) {
        win_end_dialog(dialog, 0);
        return ProcResult::Handled;
      }
      return ProcResult::NotHandled;
    case DialogEventKind::Command:
      record().add("command " + std::to_string(event.id));
      win_end_dialog(dialog, event.id == kIdOk ? 1 : event.id == kIdCancel ? 0 : event.id);
      return ProcResult::Handled;
  }
  return ProcResult::NotHandled;
}

ProcResult recording_modeless_proc(DialogHandle, const DialogEvent& event) {
  switch (event.kind) {
    case DialogEventKind::Init:
      return ProcResult::Handled;
    case DialogEventKind::Close:
      record().add("close");
      return ProcResult::NotHandled;
    case DialogEventKind::Command:
      record().add("command " + std::to_string(event.id));
      return ProcResult::Handled;
  }
  return ProcResult::NotHandled;
}

}  // namespace zuv::test
