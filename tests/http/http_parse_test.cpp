/*
 * Tests the two parsers behind an exchange: http_classify_response, which reads a received
 * answer's status line and Digest challenge into a DigestState, and scrape_field, which copies the
 * text that follows a label's run of tags. Each input is copied into a heap block of exactly its
 * length, so a read past the received bytes is caught. The tables show the return codes: -1 when
 * the answer does not start with "HTTP/1.1", -2 when the version has no status after it, 0 for a
 * 200 status, 1 for a Digest challenge the client can use, and 2 for any other status.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/http/http_exchange.h"

namespace zuv {
namespace {

// The text in a heap block of exactly its length, so that AddressSanitizer
// sees any read past the received bytes.
struct ExactText {
  // The block is at least one byte, so an empty text still has a valid pointer. No terminating NUL
  // is added, so a parser that looks for one reads past the block.
  explicit ExactText(const std::string& s)
      : size(s.size()), bytes(new char[s.size() ? s.size() : 1]) {
    std::memcpy(bytes.get(), s.data(), s.size());
  }
  std::string_view view() const { return {bytes.get(), size}; }
  std::size_t size;
  std::unique_ptr<char[]> bytes;
};

TEST(Classify, StatusLines) {
  struct Case {
    std::string page;
    int expected;
  } cases[] = {
      {"", -1},
      {"HTTP/1.", -1},
      {"http/1.1 200 OK", -1},
      {"HTTP/1.0 200 OK\r\n\r\n", -1},
      {"HTTP/1.1", -2},
      {"HTTP/1.1 ", -2},
      {"HTTP/1.1 \t \t", -2},
      {"HTTP/1.1 200 OK\r\n", 0},
      {"HTTP/1.1  \t200", 0},
      {"HTTP/1.1X200", 0},  // the character after the version is stepped over
      {"HTTP/1.1 20", 2},
      {"HTTP/1.1 2", 2},
      {"HTTP/1.1 404 Not Found\r\n\r\n", 2},
      {"HTTP/1.1 401 Unauthorized\r\n\r\n", 2},
      {"HTTP/1.1 401 x\r\nWWW-Authenticate: Basic realm=\"b\"\r\n\r\n", 2},
      {"HTTP/1.1 401 x\r\nwww-authenticate: Digest realm=\"r\", nonce=\"n\"\r\n\r\n", 2},
      {"HTTP/1.1 401 x\r\nWWW-Authenticate: Digest realm=\"r\", nonce=\"n\"\r\n\r\n", 1},
      {"HTTP/1.1 401", 2},
  };
  // Each case gets a zeroed DigestState, so directives parsed in one case cannot show up in the
  // next. The lowercase "www-authenticate" case returns 2, which shows the header name is matched
  // case-sensitively.
  for (const Case& c : cases) {
    DigestState s{};
    ExactText t(c.page);
    EXPECT_EQ(http_classify_response(t.view(), &s), c.expected) << c.page;
  }
}

// The directives are read from the chosen header alone: a body (or another
// header) that names a realm and a nonce does not complete a header that
// names none.
TEST(Classify, DirectivesComeFromTheChosenHeaderOnly) {
  DigestState s{};
  std::string page =
      "HTTP/1.1 401 x\r\nWWW-Authenticate: Digest\r\n\r\n<p>realm=\"in body\" nonce=\"b1\"</p>";
  // The chosen header names no realm and no nonce, so the answer is classed 2 and both fields stay
  // empty.
  EXPECT_EQ(http_classify_response(page, &s), 2);
  EXPECT_STREQ(s.realm, "");
  EXPECT_STREQ(s.nonce, "");
}

// Only Digest headers are candidates, and each is read alone.
TEST(Classify, TheChallengeIsOneDigestHeader) {
  struct Case {
    const char* name;
    std::string headers;
    int expected;
    const char* realm;
    const char* nonce;
    const char* algorithm;
  } cases[] = {
      {"Basic before Digest",
       "WWW-Authenticate: Basic realm=\"basic realm\"\r\n"
       "WWW-Authenticate: Digest realm=\"digest realm\", nonce=\"dn\", algorithm=MD5\r\n",
       1, "digest realm", "dn", "MD5"},
      {"Digest before Basic",
       "WWW-Authenticate: Digest realm=\"digest realm\", nonce=\"dn\"\r\n"
       "WWW-Authenticate: Basic realm=\"basic realm\"\r\n",
       1, "digest realm", "dn", ""},
      {"MD5 with a bare token, then SHA-256 quoted",
       "WWW-Authenticate: Digest realm=\"r\", nonce=\"n5\", algorithm=MD5, qop=\"auth\"\r\n"
       "WWW-Authenticate: Digest realm=\"r\", nonce=\"n256\", algorithm=\"SHA-256\", "
       "qop=\"auth\"\r\n",
       1, "r", "n5", "MD5"},
      {"SHA-256 quoted, then MD5 quoted",
       "WWW-Authenticate: Digest realm=\"r\", nonce=\"n256\", algorithm=\"SHA-256\"\r\n"
       "WWW-Authenticate: Digest realm=\"r\", nonce=\"n5\", algorithm=\"MD5\"\r\n",
       1, "r", "n5", "MD5"},
      {"Basic alone", "WWW-Authenticate: Basic realm=\"basic realm\"\r\n", 2, "", "", ""},
      {"a hostile Digest header is not taken, and no other stands in",
       "WWW-Authenticate: Digest realm=\"r\r\n X-Evil: 1\", nonce=\"n\"\r\n", 2, "", "", ""},
  };
  // Cases 3 and 4 show that the MD5 header wins even when it comes second. "Digest before Basic"
  // shows that a header with no algorithm leaves the algorithm empty. In the last case a CR LF
  // inside the quoted realm rejects the only Digest header, so the result is 2 with nothing
  // recorded.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DigestState s{};
    std::string page = "HTTP/1.1 401 Unauthorized\r\n" + c.headers + "\r\n<p>401</p>";
    ExactText t(page);
    EXPECT_EQ(http_classify_response(t.view(), &s), c.expected);
    EXPECT_STREQ(s.realm, c.realm);
    EXPECT_STREQ(s.nonce, c.nonce);
    EXPECT_STREQ(s.algorithm, c.algorithm);
  }
}

// A server offering several algorithms sends one header per algorithm,
// strongest first; only MD5 can be answered here.
TEST(Classify, SeveralChallengesTakeTheMd5One) {
  DigestState s{};
  std::string page =
      "HTTP/1.1 401 Unauthorized\r\n"
      "WWW-Authenticate: Digest realm=\"a realm\", charset=\"UTF-8\", algorithm=SHA-512-256, "
      "nonce=\"n512\", qop=\"auth\"\r\n"
      "WWW-Authenticate: Digest realm=\"a realm\", charset=\"UTF-8\", algorithm=SHA-256, "
      "nonce=\"n256\", qop=\"auth\"\r\n"
      "WWW-Authenticate: Digest realm=\"a realm\", charset=\"UTF-8\", algorithm=MD5, "
      "nonce=\"nmd5\", qop=\"auth\"\r\n\r\n";
  EXPECT_EQ(http_classify_response(page, &s), 1);
  EXPECT_STREQ(s.nonce, "nmd5");
  EXPECT_STREQ(s.algorithm, "MD5");

  DigestState only_sha{};
  std::string sha_page =
      "HTTP/1.1 401 Unauthorized\r\n"
      "WWW-Authenticate: Digest realm=\"a\", algorithm=SHA-256, nonce=\"n256\"\r\n\r\n";
  // With only SHA-256 offered, that header is still taken and the result is 1, so a result of 1
  // alone does not mean the algorithm is MD5.
  EXPECT_EQ(http_classify_response(sha_page, &only_sha), 1);
  EXPECT_STREQ(only_sha.nonce, "n256");
}

// The scraper skips from the label to the first '>', then skips each tag that starts right there,
// and copies up to the next '<' or to the end of the page. For example, "</td>\t<td>" yields "\t",
// because the tab stops the skipping.
TEST(Scrape, Fields) {
  struct Case {
    const char* name;
    std::string page;
    const char* label;
    bool found;
    std::string value;
  } cases[] = {
      {"next cell", "<tr><td>MAC Address:</td><td>00:11:22</td></tr>", "MAC Address:", true,
       "00:11:22"},
      {"a blank between tags ends the run", "<td>Serial Number:</td>\t<td><b>SN9</b></td>",
       "Serial Number:", true, "\t"},
      {"tags back to back", "<td>Serial Number:</td><td><b><i>SN9</i></b></td>",
       "Serial Number:", true, "SN9"},
      {"line break ends the run", "<td>Product Name:</td>\r\n<td>X</td>", "Product Name:", true,
       "\r\n"},
      {"empty cell", "<td>Product Name:</td><td></td>", "Product Name:", true, ""},
      {"value to the end of the page", "<td>Product Name:</td><td>ZUV", "Product Name:", true,
       "ZUV"},
      {"no blank trimmed, no reference decoded", "<td>Product Name:</td><td> A&amp;B </td>",
       "Product Name:", true, " A&amp;B "},
      {"label missing", "<td>Product name:</td><td>x</td>", "Product Name:", false, ""},
      {"no tag end after the label", "Product Name: x", "Product Name:", false, ""},
      {"tag run never ends", "<td>Product Name:</td><td", "Product Name:", false, ""},
      {"value cut at 127", "Product Name:>" + std::string(200, 'v') + "<", "Product Name:", true,
       std::string(127, 'v')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // dest holds 128 bytes and the limit is 127, which leaves room for the terminator. For
    // example, a 200-character value keeps 127 characters. When nothing is found, dest must still
    // read "before", so a failed scrape writes nothing.
    char dest[128];
    std::strcpy(dest, "before");
    ExactText t(c.page);
    char* r = scrape_field(t.view(), c.label, dest, 127);
    if (c.found) {
      EXPECT_EQ(r, dest);
      EXPECT_EQ(std::string(dest), c.value);
    } else {
      EXPECT_EQ(r, nullptr);
      EXPECT_STREQ(dest, "before");
    }
  }
}

}  // namespace
}  // namespace zuv
