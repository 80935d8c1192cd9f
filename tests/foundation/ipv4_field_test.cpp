/*
 * Runs a table of typed strings through a fresh Ipv4FieldModel and compares the dotted text it
 * renders. The cases cover empty input, missing octets, unbroken digits split into groups of
 * three, values above 255 clamped, stray characters ignored, and a dot beyond the fourth octet
 * dropped.
 */
#include <gtest/gtest.h>

#include "core/ui/ipv4_field.h"

namespace zuv {
namespace {

struct TypingCase {
  const char* typed;
  const char* text;
};

class Ipv4Field : public ::testing::TestWithParam<TypingCase> {};

TEST_P(Ipv4Field, YieldsTheDottedFormOfWhatWasTyped) {
  Ipv4FieldModel field;
  field.type_text(GetParam().typed);
  char text[32];
  field.text(text, sizeof text);
  EXPECT_STREQ(text, GetParam().text) << GetParam().typed;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Ipv4Field,
    ::testing::Values(TypingCase{"10.1.0.13", "10.1.0.13"}, TypingCase{"", "..."},
                      TypingCase{"10.1", "10.1.."}, TypingCase{"192168001010", "192.168.001.010"},
                      TypingCase{"300.1.1.1", "255.1.1.1"}, TypingCase{"1..2.3.4", "1.2.3.4"},
                      TypingCase{"a1b.2x.3.4", "1.2.3.4"}, TypingCase{"1.2.3.4.5", "1.2.3.45"},
                      TypingCase{"1.2.3.4567", "1.2.3.255"}));

}  // namespace
}  // namespace zuv
