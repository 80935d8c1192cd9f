// The serial dialog for an image of the phone family shows the phone's help.
#include <gtest/gtest.h>

#include "core/recovery/recovery_branch.h"
#include "core/session/session.h"
#include "recovery_branch_support.h"

namespace zuv {
namespace {

TEST(RecoveryBranchPhone, ShowsThePhoneHelpText) {
  if (!test::can_make_namespaces())
    GTEST_SKIP() << "needs root and the ip tool to make network namespaces";
  test::NetLab lab(1);
  ASSERT_TRUE(lab.ok());
  auto result = test::run_in_lab(lab, "142: click 2\n", 0, nullptr, [] {
    if (g_session.phone_family != 1) return 20;
    return run_recovery_branch() == 0 ? 10 : 11;
  });
  EXPECT_EQ(result.exit_status, 10);
  EXPECT_TRUE(
      test::has_lines_in_order(result, {"open 142 *", "text 142 1032 \"Version 7.3.1.0-phone\"",
                                        test::kPhoneHelpLine, "focus 142 1027", "end 142 0"}));
}

}  // namespace
}  // namespace zuv
