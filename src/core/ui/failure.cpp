/*
 * Shows failure and plain message boxes; fail_and_exit waits for the box to be dismissed and then
 * ends the process with status 0.
 */
#include "core/ui/failure.h"

#include "port/system.h"

namespace zuv {

void report_failure(const char* message, const char* caption) {
  win_message_box(nullptr, message, caption ? caption : kErrorCaption, BoxKind::TaskModal);
}

void fail_and_exit(const char* message) {
  report_failure(message, nullptr);
  sys_exit_process(0);
}

void plain_message_box(DialogHandle owner, const char* text, const char* caption) {
  win_message_box(owner, text, caption, BoxKind::Plain);
}

}  // namespace zuv
