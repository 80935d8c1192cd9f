#include "core/http/device_query.h"

#include "core/http/http_exchange.h"
#include "core/session/session.h"
#include "core/ui/catalogue.h"
#include "core/ui/dialogs.h"
#include "core/ui/failure.h"
#include "core/ui/texts.h"
#include "core/ui/trace.h"
#include "port/system.h"

namespace zuv {

namespace {

// The fields do not limit typing; what they hold is cut to 126 characters.
constexpr int kCredentialCopyCapacity = 127;

// Polls between progress steps of the connecting dialog's bar.
constexpr int kPollsPerStep = 10;

struct QueryProgress {
  int polls = 0;     // 0..9, polls since the last step
  int position = 0;  // 0..100, the next position to show
};

// One attempt: the connecting dialog with its moving bar while a worker
// thread runs the exchange. Returns the worker's result.
int run_attempt(ProgramInstance instance, DeviceQueryRequest* request, QueryProgress* progress) {
  DialogHandle dialog =
      win_create_modeless(instance, kDlgConnecting, connecting_dialog_proc, nullptr);
  win_show(dialog);
  SysThread* worker = sys_thread_start(device_query_worker, request);
  // Run here instead, the exchange would leave the dialog unpumped, its
  // Cancel dead, for as long as the device keeps the connection open.
  if (worker == nullptr) fail_and_exit("Upgrade Failed: Can't create HTTP worker thread");
  while (!sys_thread_ended(worker)) {
    pump_dialog_messages(dialog, true);
    sys_sleep_ms(1);
    if (++progress->polls == kPollsPerStep) {
      set_progress_position(dialog, progress->position);
      progress->position = progress->position == kConnectingBarMax ? 0 : progress->position + 1;
      progress->polls = 0;
    }
  }
  int result = sys_thread_result(worker);
  sys_thread_release(worker);
  win_destroy(dialog);
  return result;
}

}  // namespace

int device_query_worker(void* request) {
  const auto* r = static_cast<const DeviceQueryRequest*>(request);
  trace("HTTP %x:%u to %x:%u", r->local_address, r->base_local_port, r->device_address,
        r->device_port);
  return http_get_device_page(r->local_address, r->base_local_port, r->device_address,
                              r->device_port, r->path, r->page_buffer, r->receive_limit);
}

ProcResult password_dialog_proc(DialogHandle dialog, const DialogEvent& event) {
  using namespace ids::password;
  switch (event.kind) {
    case DialogEventKind::Init:
      win_set_text(dialog, kHelp, texts::kPasswordHelp);
      win_set_text(dialog, kUserField, "admin");
      win_set_focus(dialog, kPasswordField);
      centre_window(dialog);
      return ProcResult::FocusSet;
    case DialogEventKind::Command:
      if (event.id == kIdOk) {
        DigestState& digest = g_session.digest;
        win_get_text(dialog, kUserField, digest.user, kCredentialCopyCapacity);
        win_get_text(dialog, kPasswordField, digest.password, kCredentialCopyCapacity);
        win_end_dialog(dialog, 1);
        return ProcResult::Handled;
      }
      if (event.id == kIdCancel) {
        win_end_dialog(dialog, 0);
        return ProcResult::Handled;
      }
      return ProcResult::NotHandled;
    default: return ProcResult::NotHandled;
  }
}

int query_device(ProgramInstance instance, std::uint32_t local_address,
                 std::uint16_t base_local_port, std::uint32_t device_address,
                 std::uint16_t device_port, const char* path, char* page_buffer,
                 int receive_limit) {
  QueryProgress progress;
  int immediate_retries = 0;
  while (true) {
    DeviceQueryRequest request{local_address, base_local_port, device_address, device_port,
                               path,          page_buffer,     receive_limit};
    int result = run_attempt(instance, &request, &progress);
    if (result >= 0) return result;
    // A challenge was taken. A signed request that met a new nonce gets one
    // retry under it at once; anything else asks the user.
    const DigestState& digest = g_session.digest;
    if (digest.password[0] != '\0' && digest.nonce_count == 0 && immediate_retries == 0) {
      ++immediate_retries;
      continue;
    }
    if (win_run_modal(instance, kDlgPassword, password_dialog_proc, nullptr) != 1)
      fail_and_exit(kUserAbort);
    immediate_retries = 0;
  }
}

}  // namespace zuv
