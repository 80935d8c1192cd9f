// The scripted front end against the cases every windowing front end must
// pass alike: its user plays the keys and the close box, and what the port
// gives back matches what Qt and Win32 give.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/ui/catalogue.h"
#include "frontend/script/script.h"
#include "frontends/exercises.h"
#include "frontends/frontend_cases.h"
#include "frontends/recording.h"
#include "port/windowing.h"

namespace zuv::test {
namespace {

ProcResult quiet_proc(DialogHandle, const DialogEvent&) { return ProcResult::Handled; }

bool transcript_has(const std::string& line) {
  const std::vector<std::string> lines = script::transcript();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The script line that plays a case's keys on its dialog.
std::string reaction_of(const KeyCase& k) {
  std::string line = std::to_string(k.dialog) + ":";
  const char* sep = " ";
  if (k.focus) {
    line += sep + std::string("focus ") + std::to_string(k.focus);
    sep = "; ";
  }
  for (KeyAct a : k.acts) {
    switch (a) {
      case KeyAct::Enter: line += sep + std::string("enter"); break;
      case KeyAct::Escape: line += sep + std::string("escape"); break;
      case KeyAct::Space: line += sep + std::string("space"); break;
      case KeyAct::Close: line += sep + std::string("close"); break;
    }
    sep = "; ";
  }
  return line + "\n";
}

class KeyboardAndCloseBox : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyboardAndCloseBox, ReachTheProcedureAsCommands) {
  const KeyCase& k = GetParam();
  script::clear();
  ASSERT_TRUE(script::load(reaction_of(k)));
  record().clear();
  int id = k.dialog;
  expect_key_case_outcome(k, win_run_modal(nullptr, id, recording_proc, &id));
}

INSTANTIATE_TEST_SUITE_P(Table, KeyboardAndCloseBox,
                         ::testing::ValuesIn(keyboard_and_close_box_cases()),
                         [](const auto& p) { return std::string(p.param.name); });

// Runs an exercise on a modeless dialog of the template, made for it, after
// one pump (the scripted user acts between pumps).
template <class Exercise>
auto on_dialog(int template_id, Exercise exercise) {
  DialogHandle d = win_create_modeless(nullptr, template_id, quiet_proc, nullptr);
  EXPECT_NE(d, nullptr);
  win_pump(d, false);
  auto result = exercise(d);
  win_destroy(d);
  return result;
}

TEST(EntryFields, ReadsCutAtCapacityNeverInsideACharacter) {
  script::clear();
  ASSERT_TRUE(script::load("104: type 1005 \"secret123\"\n"));
  EXPECT_EQ(on_dialog(kDlgPassword, exercise_capacity_reads), kCapacityReads);
}

TEST(TextFields, ReadOnlyFieldsHoldTheirLineBreaksAsTheyShowThem) {
  script::clear();
  const FieldTexts got = on_dialog(kDlgConfirm, exercise_field_texts);
  EXPECT_EQ(got.multi_line, kMultiLineRead);
  EXPECT_EQ(got.single_line, kSingleLineRead);
  // The transcript keeps what the program set.
  EXPECT_TRUE(transcript_has("text 103 1007 \"one\\r\\ntwo\\nthree\\rfour\""));
}

TEST(DropDownList, AddsSelectsAndReadsTheSelection) {
  script::clear();
  const DropDownOutcome got = on_dialog(kDlgAddress, exercise_drop_down);
  EXPECT_EQ(got.selected, kDropDownSelections);
  EXPECT_EQ(got.text, kDropDownText);
}

TEST(MessageBox, DeliversTheThreadsMessagesWhileItShows) {
  script::clear();
  ASSERT_TRUE(script::load("box: wait " + std::to_string(1 + kBoxTicks) + "\n"));
  BoxDelivery seen;
  exercise_box_delivery(&seen);
  EXPECT_TRUE(seen.returned.load());
  EXPECT_TRUE(seen.command_handled.load());
  EXPECT_EQ(seen.ticks.load(), kBoxTicks);
  EXPECT_TRUE(seen.all_on_owner.load());
  EXPECT_TRUE(transcript_has("user box wait " + std::to_string(1 + kBoxTicks)));
}

TEST(Pump, HandlesCommandsSentToAnotherDialogOfTheThread) {
  script::clear();
  EXPECT_TRUE(exercise_sent_while_pumping_another());
}

}  // namespace
}  // namespace zuv::test
