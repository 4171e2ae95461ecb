/*
 * Checks the URL parser in two passes over one shared table of inputs and expected serialisations.
 * The first pass parses each input here and compares the serialised result, or its absence, with
 * the table. Another test looks at the separate fields of two parsed URLs, which the serialisation
 * alone cannot tell apart. The last hands the same inputs to Node as a JSON list and compares its
 * answers with the table entry by entry, so a wrong expectation shows up there even when the
 * parser shares the mistake. That pass needs a `node` command that the shell can find.
 */
#include "kq/release/channel/url.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kq/json/value.h"
#include "kq/json/writer.h"
#include "kq/platform/temp_dir.h"

namespace kq::release::channel {
namespace {

struct Case {
  std::string_view input;
  // An empty text would be an expected serialisation, so failure needs its own state.
  std::optional<std::string_view> href;  // nothing when parsing fails
};

// Repository URLs and their neighbours: scheme case, missing and extra slashes, backslashes,
// the IPv4 number forms, IPv6, userinfo, empty query and fragment markers, dot segments,
// percent-encoding, default and out-of-range ports, forbidden host code points.
const Case kCases[] = {
    {"HTTPS://Example.COM/releases/alpha/", "https://example.com/releases/alpha/"},
    {"https:example.com", "https://example.com/"},
    {"https:\\\\\\\\example.com\\a\\b/", "https://example.com/a/b/"},
    {"http://127.0.0.1:80/", "http://127.0.0.1/"},
    {"http://127.0.0.1:0080/", "http://127.0.0.1/"},
    {"http://127.1:8080/", "http://127.0.0.1:8080/"},
    {"http://0x7f.1:8080/", "http://127.0.0.1:8080/"},
    {"http://0177.0.0.1:8080/", "http://127.0.0.1:8080/"},
    {"http://2130706433:8080/", "http://127.0.0.1:8080/"},
    {"http://127.0.0.1.:8080/", "http://127.0.0.1:8080/"},
    {"http://256.0.0.1/", std::nullopt},
    {"http://1.2.3.4.5/", std::nullopt},
    {"http://0x/", "http://0.0.0.0/"},
    {"http://1..2/", std::nullopt},
    {"http://127.0.0.%31:8080/", "http://127.0.0.1:8080/"},
    {"http://[::1]:8080/", "http://[::1]:8080/"},
    {"http://[0:0:0:0:0:0:0:1]/", "http://[::1]/"},
    {"http://[1:0:0:2::3:0]/", "http://[1::2:0:0:3:0]/"},
    {"http://[::ffff:127.0.0.1]/", "http://[::ffff:7f00:1]/"},
    {"http://[::1/", std::nullopt},
    {"https://u:p@h/", "https://u:p@h/"},
    {"https://@h/", "https://h/"},
    {"https://:@h/", "https://h/"},
    {"https://a@b@c/", "https://a%40b@c/"},
    {"https://h/?", "https://h/?"},
    {"https://h/#", "https://h/#"},
    {"https://h/a/./b/../c/", "https://h/a/c/"},
    {"https://h/a/%2e%2E/", "https://h/"},
    {"https://h/a/.", "https://h/a/"},
    {"https://h/a b/{}`^|", "https://h/a%20b/%7B%7D%60^|"},
    {"https://h:65535/", "https://h:65535/"},
    {"https://h:65536/", std::nullopt},
    {"https://h:x/", std::nullopt},
    {"https://:80/", std::nullopt},
    {"https://h:/", "https://h/"},
    {"https://h:443/", "https://h/"},
    {"  https://h/\t\n ", "https://h/"},
    {"https://h%00/", std::nullopt},
    {"https://h%/", std::nullopt},
    {"https://h%25/", std::nullopt},
    {"https://xn--nxasmq6b/", "https://xn--nxasmq6b/"},
    {"https://h/?a b'c", "https://h/?a%20b%27c"},
    {"https://h/#a b`c", "https://h/#a%20b%60c"},
    {"foo://h/a", "foo://h/a"},
    {"foo:bar", "foo:bar"},
    {"foo://h^/", std::nullopt},
    {"foo://h:99999/", std::nullopt},
    {"file:///c:/x", "file:///c:/x"},
    {"file://h:80/", std::nullopt},
    {"/releases/alpha/", std::nullopt},
    {"https://", std::nullopt},
    {"https://h\\x", "https://h/x"},
    {"ws://h:80/", "ws://h/"},
    {"wss://h:443/", "wss://h/"},
    {"ftp://h:21/", "ftp://h/"},
    {"https://ex%41mple.com/", "https://example.com/"},
    {"https://0x100000000/", std::nullopt},
    {"https://4294967295/", "https://255.255.255.255/"},
    {"https://4294967296/", std::nullopt},
    {"https://1.2.3.0x1000000/", std::nullopt},
    {"https://1.0x1000000/", std::nullopt},
    {"https://08/", std::nullopt},
    {"https://0x7g/", "https://0x7g/"},};

// Folds parsing and serialising into one optional, so that a refused input and a wrong href fail
// through the same kind of comparison.
std::optional<std::string> ours(std::string_view input) {
  const auto url = parse_url(input);
  if (!url) return std::nullopt;
  return url->href();
}

// The numeric hosts follow from arithmetic: 2130706433 is 127 * 2^24 + 1, hence 127.0.0.1. The
// last part fills all the bytes that are left, so in "1.0x1000000" it has three bytes, at most
// 0xffffff, and is refused for being one too large.
TEST(Url, TableOfRepositoryUrls) {
  for (const Case& c : kCases) {
    const auto got = ours(c.input);
    if (c.href) {
      // The expected view is copied into a string so that both sides have the same optional type.
      EXPECT_EQ(got, std::optional<std::string>(*c.href)) << c.input;
    } else {
      EXPECT_EQ(got, std::nullopt) << c.input;
    }
  }
}

TEST(Url, FieldsOfAParsedUrl) {
  // Port 8080 is not the default of http and therefore stays in the field; "127.1" shows that the
  // host is stored in its normalised form.
  const auto url = parse_url("http://u:p@127.1:8080/a/?q#f");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "http");
  EXPECT_EQ(url->username, "u");
  EXPECT_EQ(url->password, "p");
  EXPECT_EQ(url->host, "127.0.0.1");
  EXPECT_EQ(url->port, 8080);
  EXPECT_EQ(url->path, "/a/");
  EXPECT_EQ(url->query, "q");
  EXPECT_EQ(url->fragment, "f");

  const auto bare = parse_url("https://h");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->port, std::nullopt);
  EXPECT_EQ(bare->query, std::nullopt);
  EXPECT_EQ(bare->fragment, std::nullopt);
}

// The table above is the reference only if Node's URL, an independent implementation of the
// same standard, reads every input the same way.
TEST(Url, TableAgreesWithNodeUrl) {
  platform::testing::TempDir dir;
  std::string list = "[";
  for (const Case& c : kCases) {
    // The list starts as "[", so its size is 1 only before the first element, which gets no comma.
    if (list.size() > 1) list += ',';
    // Inputs hold backslashes, tabs and line ends, which must be escaped to survive as JSON
    // strings.
    json::append_string(list, c.input);
  }
  list += "]";
  const auto list_path = dir.path() / "urls.json";
  platform::testing::write_test_file(list_path, list);
  const auto script_path = dir.path() / "urls.js";
  // Node puts the first argument after the script at argv[2]. A URL that throws becomes null,
  // which keeps one answer for each input, in the same order.
  platform::testing::write_test_file(script_path,
      "const list = JSON.parse(require('fs').readFileSync(process.argv[2], 'utf8'));\n"
         "console.log(JSON.stringify(list.map(u => { try { return new URL(u).href; } "
         "catch (e) { return null; } })));\n");
  const std::string command = "node " + script_path.string() + " " + list_path.string();
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  // Reads to the end of the output before closing the pipe; the answers may exceed one buffer.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  // Zero means a normal exit with status 0, so a script error or a missing node fails the test
  // here, with whatever was printed.
  ASSERT_EQ(::pclose(pipe), 0) << "node failed: " << output;

  const auto value = json::parse_value(output);
  ASSERT_TRUE(value) << output;
  const json::Array* results = value->as_array();
  ASSERT_NE(results, nullptr);
  // Must hold before the loop, which uses one index for both the answers and the table.
  ASSERT_EQ(results->size(), std::size(kCases));
  for (std::size_t i = 0; i < results->size(); ++i) {
    const Case& c = kCases[i];
    const json::Value& r = (*results)[i];
    if (c.href) {
      // Stops at a null answer, because the next line dereferences the text.
      ASSERT_NE(r.as_text(), nullptr) << c.input;
      EXPECT_EQ(*r.as_text(), *c.href) << c.input;
    } else {
      EXPECT_TRUE(r.is_null()) << c.input;
    }
  }
}

}  // namespace
}  // namespace kq::release::channel
