// The rules every windowing front end applies alike, on their own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/ui/catalogue.h"
#include "frontend/common/dialog_rules.h"
#include "frontends/exercises.h"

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
  // Multi-line fields keep CR LF pairs and turn each lone CR or LF into one blank, so "\n\r" gives
  // two blanks. Single-line fields turn every break, a CR LF pair included, into one blank. Other
  // kinds keep the text unchanged.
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

TEST(CopyTextOut, AtMostCapacityLessOneNeverInsideACharacter) {
  // "\xe2\x82\xac" is one character of three bytes.
  const struct {
    const char* text;
    test::TextRead want;  // capacity, count, what was copied
  } cases[] = {
      {"abc", {4, 3, "abc"}},
      {"abcdef", {4, 3, "abc"}},
      {"abc", {1, 0, ""}},
      {"a\xe2\x82\xac", {5, 4, "a\xe2\x82\xac"}},
      {"a\xe2\x82\xac", {3, 1, "a"}},  // cut after its first byte
      {"a\xe2\x82\xac", {4, 1, "a"}},  // cut after its second byte
      {"\xe2\x82\xac", {3, 0, ""}},
  };
  for (const auto& c : cases) {
    char out[16];
    // Filling with 'x' makes any write past the capacity show up in the tail check below.
    std::memset(out, 'x', sizeof out);
    // At most capacity less one bytes are copied and a terminator follows, backing off to the last
    // whole character. For "a" plus a three-byte character with capacity 4, only three bytes fit,
    // so just "a" is copied and 1 is returned.
    const int count = copy_text_out(c.text, out, c.want.capacity);
    EXPECT_EQ((test::TextRead{c.want.capacity, count, out}), c.want) << c.text;
    // Nothing is written beyond the capacity.
    EXPECT_EQ(std::string(out + c.want.capacity, sizeof out - c.want.capacity),
              std::string(sizeof out - c.want.capacity, 'x'));
  }
}

TEST(CopyTextOut, NoCapacityOrNoBufferCopiesNothing) {
  char out[4] = {'x', 'x', 'x', 'x'};
  // Zero or negative capacity and a null buffer all return 0, and the first byte stays 'x', so not
  // even a terminator is written.
  EXPECT_EQ(copy_text_out("abc", out, 0), 0);
  EXPECT_EQ(copy_text_out("abc", out, -1), 0);
  EXPECT_EQ(out[0], 'x');
  EXPECT_EQ(copy_text_out("abc", nullptr, 4), 0);
}

}  // namespace
}  // namespace zuv
