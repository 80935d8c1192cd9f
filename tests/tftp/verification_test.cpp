// The rule that decides, from the device page read after the upload, between
// the success dialog and a failure.
#include "core/tftp/verification.h"

#include <gtest/gtest.h>

#include <string>

namespace zuv {
namespace {

// Builds a 200 answer whose table holds a product row and then the version cell, with the cell
// text inserted unchanged, so that cases can put blanks, line breaks or other letter case around
// the version.
std::string page_with_version(const std::string& cell) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<table><tr><td>Product "
         "Name:</td><td>ZUV-4100</td></tr><tr><td>Software Version:</td><td>" +
         cell + "</td></tr></table>";
}

// One row of the table: the raw bytes read from the device, the version shown before the upload
// (empty when none was known), the verdict expected and the version text expected in the report.
struct Case {
  const char* name;
  std::string answer;
  const char* before;  // what the confirm dialog showed
  Verification expected;
  // The version as the judge should report it, with blanks trimmed and the page's letter case
  // kept; an empty string when no version was found.
  const char* reported;
};

TEST(Verification, TableOfAnswers) {
  const char* const image = "4.1.2.7-sample";
  const Case cases[] = {
      {"the image's version", page_with_version("4.1.2.7-sample"), "4.0.1.1",
       Verification::Upgraded, "4.1.2.7-sample"},
      {"a changed version in another form", page_with_version("4.1.2.7 build 12"), "4.0.1.1",
       Verification::Upgraded, "4.1.2.7 build 12"},
      {"the same version installed again", page_with_version("4.1.2.7-sample"), "4.1.2.7-sample",
       Verification::Upgraded, "4.1.2.7-sample"},
      {"the same again, other case and blanks", page_with_version("\r\n 4.1.2.7-SAMPLE "),
       "4.1.2.7-sample", Verification::Upgraded, "4.1.2.7-SAMPLE"},
      {"no version known before", page_with_version("4.0.1.1"), "", Verification::Upgraded,
       "4.0.1.1"},
      {"HTTP/1.0 page", "HTTP/1.0 200 OK\r\n\r\n<td>Software Version:</td><td>4.1.2.7-sample</td>",
       "4.0.1.1", Verification::Upgraded, "4.1.2.7-sample"},
      {"the old version: image not taken", page_with_version("4.0.1.1"), "4.0.1.1",
       Verification::OldVersion, "4.0.1.1"},
      {"the old version with other blanks", page_with_version("\r\n4.0.1.1\r\n"), " 4.0.1.1",
       Verification::OldVersion, "4.0.1.1"},
      {"nothing came back", "", "4.0.1.1", Verification::NotResponding, ""},
      {"bytes that begin with a zero byte", std::string("\0HTTP/1.1 200", 13), "4.0.1.1",
       Verification::NoVersion, ""},
      {"a zero byte ends the page text",
       "HTTP/1.1 200 OK\r\n\r\n" + std::string(1, '\0') +
           "<td>Software Version:</td><td>4.1.2.7-sample</td>",
       "4.0.1.1", Verification::NoVersion, ""},
      {"404", "HTTP/1.1 404 Not Found\r\n\r\n<td>Software Version:</td><td>4.1.2.7-sample</td>",
       "4.0.1.1", Verification::NoVersion, ""},
      {"500", "HTTP/1.1 500 Internal Server Error\r\n\r\n", "4.0.1.1", Verification::NoVersion, ""},
      {"401 not taken",
       "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\n\r\n"
       "<td>Software Version:</td><td>4.1.2.7-sample</td>",
       "4.0.1.1", Verification::NoVersion, ""},
      {"bytes that are no HTTP answer", "<td>Software Version:</td><td>4.1.2.7-sample</td>",
       "4.0.1.1", Verification::NoVersion, ""},
      {"a status line and nothing else", "HTTP/1.1 200", "4.0.1.1", Verification::NoVersion, ""},
      {"a page without the label", "HTTP/1.1 200 OK\r\n\r\n<td>Product Name:</td><td>ZUV-4100</td>",
       "4.0.1.1", Verification::NoVersion, ""},
      {"a label without a tag after it", "HTTP/1.1 200 OK\r\n\r\nSoftware Version: 4.1.2.7",
       "4.0.1.1", Verification::NoVersion, ""},
      {"an empty version", page_with_version(""), "4.0.1.1", Verification::NoVersion, ""},
      {"a version of blanks", page_with_version(" \r\n\t"), "", Verification::NoVersion, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case, including the failures, expects this buffer to be filled: a failure leaves it as
    // an empty string.
    char reported[kReportedVersionSize];
    EXPECT_EQ(judge_verification(c.answer, c.before, image, reported), c.expected);
    EXPECT_STREQ(reported, c.reported);
  }
}

}  // namespace
}  // namespace zuv
