/*
 * Decides whether the device, read again after the upload, now runs the image, and ends with the
 * success dialog or a failure box. verify_upgrade clears the session's device fields, queries the
 * device page into the session buffer and passes the answer to judge_verification. That judgement
 * reads the software version from the page and compares it, through trim and same_version, with
 * the version from before the upload and with the image's. Each verdict then maps to exactly one
 * dialog or failure box.
 */
#include "core/tftp/verification.h"

#include <cstring>

#include "core/common/text.h"
#include "core/http/device_query.h"
#include "core/http/http_exchange.h"
#include "core/image/firmware_image.h"
#include "core/session/session.h"
#include "core/ui/catalogue.h"
#include "core/ui/dialogs.h"
#include "core/ui/failure.h"
#include "core/ui/texts.h"

namespace zuv {

namespace {

// Strips spaces, tabs, carriage returns and line feeds from both ends only, so " 2.1\r\n" becomes
// "2.1"; an all-blank view ends empty.
std::string_view trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// Both sides are trimmed and compared without letter case, so " V2.1\n" and "v2.1" are the same
// version.
bool same_version(std::string_view a, std::string_view b) {
  return equals_ignoring_case(trim(a), trim(b));
}

}  // namespace

ProcResult success_dialog_proc(DialogHandle dialog, const DialogEvent& event) {
  switch (event.kind) {
    case DialogEventKind::Init: {
      char title[128];
      format_text(title, sizeof title, "ZUV@%s Upgrade Successful!", g_session.device_label);
      win_set_title(dialog, title);
      win_set_text(dialog, ids::success::kText, texts::kSuccess);
      win_set_text(dialog, ids::success::kVersion, g_session.device_info.software_version);
      centre_window(dialog);
      return ProcResult::Handled;
    }
    case DialogEventKind::Command:
      if (event.id == kIdOk || event.id == kIdCancel) {
        win_end_dialog(dialog, event.id == kIdOk ? 1 : 0);
        return ProcResult::Handled;
      }
      return ProcResult::NotHandled;
    default: return ProcResult::NotHandled;
  }
}

Verification judge_verification(std::string_view answer, std::string_view version_before,
                                std::string_view image_version,
                                char (&reported)[kReportedVersionSize]) {
  // Emptied first so that every early return leaves reported empty.
  reported[0] = '\0';
  if (answer.empty()) return Verification::NotResponding;
  // The page text ends at a zero byte, as the exchange reads it.
  std::string_view page = bounded_text(answer.data(), answer.size());
  if (!http_answer_is_page(page)) return Verification::NoVersion;
  char version[kReportedVersionSize];
  if (!scrape_field(page, kSoftwareVersionLabel, version, sizeof version - 1))
    return Verification::NoVersion;
  copy_text(reported, trim(version));
  if (reported[0] == '\0') return Verification::NoVersion;
  // Only a match with the old version that differs from the image's counts as old: with "1.0"
  // before and an image of "1.0", a report of "1.0" is Upgraded.
  if (same_version(reported, version_before) && !same_version(reported, image_version))
    return Verification::OldVersion;
  return Verification::Upgraded;
}

void verify_upgrade(std::uint32_t local_address, std::uint32_t device_address) {
  // Cleared before the query, so the success dialog, which shows device_info.software_version,
  // cannot show a value left over from before the upload.
  std::memset(&g_session.device_info, 0, sizeof g_session.device_info);
  int got =
      query_device(g_session.program_instance, local_address, kHttpBaseLocalPort, device_address,
                   kDevicePort, "/admin/advanced", g_session.page_buffer, kPageReceiveLimit);
  // A zero or negative count from the query becomes an empty answer, which is judged
  // NotResponding.
  std::string_view answer(g_session.page_buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
  char reported[kReportedVersionSize];
  switch (
      judge_verification(answer, g_session.version_before_upload, image_version_text(), reported)) {
    case Verification::Upgraded:
      win_run_modal(g_session.program_instance, kDlgSuccess, success_dialog_proc, nullptr);
      return;
    case Verification::NotResponding: report_failure(kNotRespondingAfterUpload); return;
    case Verification::NoVersion:
      report_failure("Upgrade Failed: ZUV did not report its version after firmware upload");
      return;
    case Verification::OldVersion: {
      char message[256];
      format_text(message, sizeof message,
                  "Upgrade Failed: ZUV still reports version %s after firmware upload", reported);
      report_failure(message);
      return;
    }
  }
}

}  // namespace zuv
