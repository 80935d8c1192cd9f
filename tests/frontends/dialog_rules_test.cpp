// The rules every windowing front end applies alike, on their own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/ui/catalogue.h"
#include "frontend/common/dialog_rules.h"

namespace zuv {
namespace {

struct FieldCase {
  const char* name;
  const char* text;
  ControlKind kind;
  const char* held;
};

class ReadOnlyFieldText : public ::testing::TestWithParam<FieldCase> {};

TEST_P(ReadOnlyFieldText, KeepsOnlyTheBreaksTheFieldShows) {
  const FieldCase& c = GetParam();
  EXPECT_EQ(read_only_field_text(c.text, c.kind), c.held);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadOnlyFieldText,
    ::testing::Values(
        FieldCase{"MultiLineKeepsCrLf", "a\r\n\r\nb", ControlKind::ReadOnlyMultiLine, "a\r\n\r\nb"},
        FieldCase{"MultiLineLoneBreaksAreBlanks", "a\nb\rc\n\rd\r", ControlKind::ReadOnlyMultiLine,
                  "a b c  d "},
        FieldCase{"SingleLineEveryBreakOneBlank", "a\r\nb\nc\r", ControlKind::ReadOnlySingleLine,
                  "a b c "},
        FieldCase{"OtherKindsHoldTheTextAsItIs", "a\nb\r\nc", ControlKind::Label, "a\nb\r\nc"},
        FieldCase{"Empty", "", ControlKind::ReadOnlyMultiLine, ""}),
    [](const auto& p) { return std::string(p.param.name); });

struct CopyCase {
  const char* name;
  const char* text;
  int capacity;
  int count;
  const char* copied;
};

class CopyTextOut : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyTextOut, AtMostCapacityLessOneNeverInsideACharacter) {
  const CopyCase& c = GetParam();
  char out[16];
  std::memset(out, 'x', sizeof out);
  EXPECT_EQ(copy_text_out(c.text, out, c.capacity), c.count);
  EXPECT_STREQ(out, c.copied);
  // Nothing is written beyond the capacity.
  for (int i = c.capacity; i < static_cast<int>(sizeof out); ++i) EXPECT_EQ(out[i], 'x') << i;
}

// "\xe2\x82\xac" is one character of three bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, CopyTextOut,
    ::testing::Values(CopyCase{"Fits", "abc", 4, 3, "abc"},
                      CopyCase{"CutToCapacityLessOne", "abcdef", 4, 3, "abc"},
                      CopyCase{"CapacityOneGivesTheEmptyText", "abc", 1, 0, ""},
                      CopyCase{"WholeThreeByteCharacter", "a\xe2\x82\xac", 5, 4, "a\xe2\x82\xac"},
                      CopyCase{"CutAfterItsFirstByte", "a\xe2\x82\xac", 3, 1, "a"},
                      CopyCase{"CutAfterItsSecondByte", "a\xe2\x82\xac", 4, 1, "a"},
                      CopyCase{"CharacterFirstAndCut", "\xe2\x82\xac", 3, 0, ""}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(CopyTextOut, NoCapacityOrNoBufferCopiesNothing) {
  char out[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(copy_text_out("abc", out, 0), 0);
  EXPECT_EQ(copy_text_out("abc", out, -1), 0);
  EXPECT_EQ(out[0], 'x');
  EXPECT_EQ(copy_text_out("abc", nullptr, 4), 0);
}

}  // namespace
}  // namespace zuv
