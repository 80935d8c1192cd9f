/*
 * Holds the transcript forms of the two recovery help texts, and run_in_lab, which wraps a test
 * body for run_scenario. The wrapper enters the lab's PC namespace, resets and prepares the
 * session, and optionally starts a device responder. Only then does it run the body, whose return
 * value becomes the child's status. Statuses 90 and 91 mark a failed namespace entry and a
 * responder that did not start, so set-up failures differ from the body's own codes.
 */
#include "recovery_branch_support.h"

#include <memory>

#include "core/image/firmware_image.h"
#include "core/session/session.h"
#include "platform/scaled/scaled_clock.h"

namespace zuv::test {

const char* const kAdapterHelpLine =
    "text 142 1030 \"Before proceeding, please confirm that the ZUV's\\r\\nStatus LED is "
    "blinking repeatedly with the pattern:\\r\\nshort-short-short-long-long-short-short-short."
    "\\r\\nOtherwise, restart this utility and select the\\r\\n[Upgrade Firmware] option. To "
    "continue, you must\\r\\nprovide the serial number of the ZUV unit.\\r\\nThe serial number "
    "is printed on the bar code\\r\\nlabel located at the back cover of the unit.\\r\\nPlease "
    "also make sure that the ZUV is in the\\r\\nsame subnet as this PC.\\r\\n\"";

const char* const kPhoneHelpLine =
    "text 142 1030 \"Before proceeding, please confirm that the IP\\r\\nPhone screen is showing "
    "the message:\\r\\n\\\"S.O.S. Phone In Recovery Mode\\\"\\r\\nOtherwise, restart this "
    "utility and select the\\r\\n[Upgrade Firmware] option. To continue, you must\\r\\nprovide "
    "the serial number of the ZUV unit.\\r\\nThe serial number is printed on the bar "
    "code\\r\\nlabel located at the back cover of the unit.\\r\\nPlease also make sure that the "
    "ZUV is in the\\r\\nsame subnet as this PC.\\r\\n\"";

ScenarioResult run_in_lab(const NetLab& lab, const std::string& script, int responder_link,
                          Responder::Answer answer, const std::function<int()>& body,
                          int timeout_seconds) {
  return run_scenario(
      script,
      [&]() -> int {
        // Entering the namespace comes first, so every socket the session opens afterwards lives
        // in the PC namespace.
        if (enter_namespace(lab.pc_namespace()) < 0) return 90;
        reset_session_for_test();
        load_firmware_image();
        identify_product();
        g_session.local_addresses[0] = pc_address(0);
        g_session.local_addresses[1] = pc_address(1);
        g_session.chosen_local_address = pc_address(0);
        g_session.mode = kModeRecovery;
        // A fixed seed makes the branch's random values repeat from run to run.
        random_seed(4811);
        scaled_clock_configure(20, 0);
        std::unique_ptr<Responder> device;
        // An empty answer means no responder, as when the tests pass nullptr.
        if (answer) {
          device = std::make_unique<Responder>(lab.device_namespace(responder_link),
                                               device_address(responder_link), answer);
          if (!device->ok()) return 91;
        }
        // The responder is still alive while the body runs, and is destroyed only when this lambda
        // returns.
        return body();
      },
      timeout_seconds);
}

}  // namespace zuv::test
