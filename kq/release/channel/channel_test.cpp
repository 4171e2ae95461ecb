/*
 * Feeds parse_release_channel documents built as text and mostly compares the outcome as one
 * string, "ok" or the error text. A helper writes a valid document in which a case bends one
 * argument, and another runs the parser and flattens its result, which lets the rules stand as
 * tables of input and expected text. Between them the tests reach each stage of the parser: the
 * size bound, the JSON reader, the field rules and the repository URL.
 */
#include "kq/release/channel/channel.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "kq/platform/temp_dir.h"

namespace kq::release {
namespace {

using platform::testing::text_of;

// The arguments go into the JSON unescaped, so they must hold no quote or backslash. `abi` is text
// rather than a number so that a case can write values the field cannot hold, such as 65536 or -1.
// An empty `target` stands for the one that matches `channel`, which keeps a case about another
// field from failing on the target as well.
std::string channel_document(std::string_view channel, std::string_view base,
                             std::string_view abi = "2", std::string_view platform = "windows-x86_64",
                             std::string target = "") {
  if (target.empty()) target = "channels/" + std::string(channel) + "/windows-x86_64/client.vqa";
  return "{\"schema\":\"velquor.v4.release-channel/1\",\"channel\":\"" + std::string(channel) +
         "\",\"platform\":\"" + std::string(platform) + "\",\"bootstrap_abi\":" +
         std::string(abi) + ",\"repository_base\":\"" + std::string(base) + "\",\"target\":\"" +
         target + "\"}";
}

std::string parse_text(const std::string& document) {
  return text_of(parse_release_channel(as_bytes(document)));
}

// Ends in the path the alpha channel demands, so cases built on it get past the URL rules and
// fail, if at all, on the field they change.
constexpr std::string_view kAlphaBase = "https://releases.example.net/releases/alpha/";

// The object form carries ABI 2 and the array form ABI 1, so both accepted values are read here.
// In the array the values have no names and must stand in the order of the record's field list.
TEST(ReleaseChannel, ReadsEveryField) {
  const std::string document = channel_document("alpha", kAlphaBase);
  const auto channel = parse_release_channel(as_bytes(document));
  ASSERT_TRUE(channel) << channel.error().text();
  EXPECT_EQ(channel->schema, "velquor.v4.release-channel/1");
  EXPECT_EQ(channel->channel, "alpha");
  EXPECT_EQ(channel->platform, "windows-x86_64");
  EXPECT_EQ(channel->bootstrap_abi, 2);
  EXPECT_EQ(channel->repository_base, kAlphaBase);
  EXPECT_EQ(channel->target, "channels/alpha/windows-x86_64/client.vqa");

  // The array form of the record is read like the object form.
  const std::string array =
      "[\"velquor.v4.release-channel/1\",\"alpha\",\"windows-x86_64\",1,\"" +
      std::string(kAlphaBase) + "\",\"channels/alpha/windows-x86_64/client.vqa\"]";
  EXPECT_EQ(parse_text(array), "ok");
}

TEST(ReleaseChannel, DocumentBound) {
  std::string document = channel_document("alpha", kAlphaBase);
  // The spaces needed to bring the document to the limit exactly: one of 250 bytes would get 3846.
  const std::size_t pad = 4096 - document.size();
  document.insert(document.size() - 1, 0, ' ');
  document.insert(1, pad, ' ');  // whitespace inside the object keeps it valid
  ASSERT_EQ(document.size(), 4096u);
  EXPECT_EQ(parse_text(document), "ok");
  // One more space makes 4097 bytes, the smallest size refused, while the JSON itself stays valid.
  // Only the bound can therefore be the cause of the error.
  document.insert(1, 1, ' ');
  EXPECT_EQ(parse_text(document), "channel bound");
  // Bounded before it is parsed: a 4097-byte document of garbage gives the same text.
  EXPECT_EQ(parse_text(std::string(4097, 'x')), "channel bound");
}

TEST(ReleaseChannel, FieldRules) {
  struct Case {
    std::string document;
    std::string want;
  };
  // Each refused case breaks a single rule. For "beta" the helper also writes channels/beta/ into
  // the target, so the target agrees and the channel name alone is wrong; for linux-x86_64 the
  // target keeps the Windows path and the platform alone is wrong. ABI 0 and 3 are the neighbours
  // of the accepted 1 and 2, and "Alpha" shows that names are compared with case.
  const Case cases[] = {
      {channel_document("beta", kAlphaBase), "unsupported release channel"},
      {channel_document("Alpha", kAlphaBase), "unsupported release channel"},
      {channel_document("alpha", kAlphaBase, "0"), "unsupported release channel"},
      {channel_document("alpha", kAlphaBase, "3"), "unsupported release channel"},
      {channel_document("alpha", kAlphaBase, "1"), "ok"},
      {channel_document("alpha", kAlphaBase, "2", "linux-x86_64"), "unsupported release channel"},
      {channel_document("alpha", kAlphaBase, "2", "windows-x86_64",
                        "channels/alpha/linux-x86_64/client.vqa"),
       "unsupported release channel"},
      {channel_document("alpha", kAlphaBase, "2", "windows-x86_64",
                        "channels/alpha/windows-x86_64/client.zip"),
       "unsupported release channel"},
      {channel_document("alpha", kAlphaBase, "2", "windows-x86_64",
                        "channels/qualification/windows-x86_64/client.vqa"),
       "unsupported release channel"},
      {[] {
         std::string d = channel_document("alpha", kAlphaBase);
         // 28 is the length of the schema string being replaced; it must change with that string,
         // or part of the old text stays behind or the quote after it is lost.
         return d.replace(d.find("velquor.v4.release-channel/1"), 28, "velquor.v4.release-channel/2");
       }(),
       "unsupported release channel"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_text(c.document), c.want) << c.document;
}

TEST(ReleaseChannel, ReaderErrors) {
  const std::string good = channel_document("alpha", kAlphaBase);
  // Dropping the last character removes the closing brace, so that one more member can be appended
  // before the object is closed again.
  const std::string extra = good.substr(0, good.size() - 1) + ",\"extra\":1}";
  // The second "channel" has the same value as the first, so it is the repetition that is refused
  // and not a conflict between two values.
  const std::string repeated = good.substr(0, good.size() - 1) + ",\"channel\":\"alpha\"}";
  const std::string missing =
      "{\"schema\":\"velquor.v4.release-channel/1\",\"channel\":\"alpha\"}";
  // 65536 is one above what the 16-bit ABI field holds and -1 is below it, so both fail in the
  // reader. ABI 3 fits the field and is refused later, with the channel's own text. The appended
  // "x" shows that nothing may follow the closing brace.
  for (const std::string& document :
       {channel_document("alpha", kAlphaBase, "65536"), channel_document("alpha", kAlphaBase, "-1"),
        extra, repeated, missing, good + "x", std::string("[1,2]")}) {
    const auto r = parse_release_channel(as_bytes(document));
    ASSERT_FALSE(r) << document;
    // The reader's text names a line and column; none of the channel's own texts does.
    EXPECT_NE(r.error().text().find(" at line "), std::string::npos) << r.error().text();
  }
  // Compares the 22 characters up to and including the comma, which leaves the rest of the
  // reader's message free to change.
  EXPECT_EQ(parse_text(extra).substr(0, 22), "unknown field `extra`,");
  EXPECT_EQ(parse_text("[1,2]"),
            "invalid type: integer `1`, expected a string at line 1 column 2");
}

// Each case keeps the other fields valid, so the outcome depends on the channel name and the base
// alone.
TEST(ReleaseChannel, RepositoryTransportPolicy) {
  struct Case {
    std::string_view channel;
    std::string_view base;
    std::string_view want;
  };
  const Case cases[] = {
      // Qualification: a local test server on 127.0.0.1 with a port and the path "/", or HTTPS.
      {"qualification", "http://127.0.0.1:8080/", "ok"},
      {"qualification", "http://127.1:8080/", "ok"},  // the parser's host is 127.0.0.1
      {"qualification", "HTTP://127.0.0.1:8080/", "ok"},
      {"qualification", "http://127.0.0.1:8080/releases/", "repository transport policy"},
      {"qualification", "http://127.0.0.1/", "repository transport policy"},
      {"qualification", "http://127.0.0.1:80/", "repository transport policy"},  // default port
      {"qualification", "http://127.0.0.1:0/", "repository transport policy"},
      {"qualification", "http://localhost:8080/", "repository transport policy"},
      {"qualification", "http://127.0.0.2:8080/", "repository transport policy"},
      {"qualification", "https://releases.example.net/", "ok"},
      {"qualification", "https://releases.example.net/any/path/", "ok"},
      {"qualification", "https://127.0.0.1:8443/", "ok"},
      {"qualification", "https://releases.example.net/any", "repository transport policy"},
      {"qualification", "https://u@releases.example.net/", "repository transport policy"},
      {"qualification", "https://:p@releases.example.net/", "repository transport policy"},
      {"qualification", "https://releases.example.net/?", "repository transport policy"},
      {"qualification", "https://releases.example.net/#", "repository transport policy"},
      {"qualification", "ftp://releases.example.net/", "repository transport policy"},
      // Alpha: HTTPS under a path ending in /releases/alpha/, nothing else.
      {"alpha", "https://releases.example.net/releases/alpha/", "ok"},
      {"alpha", "https://releases.example.net/mirror/eu/releases/alpha/", "ok"},
      {"alpha", "https://releases.example.net/releases/alpha", "repository transport policy"},
      {"alpha", "https://releases.example.net/releases/alpha/?", "repository transport policy"},
      {"alpha", "https://releases.example.net/releases/alpha/#", "repository transport policy"},
      {"alpha", "https://u@releases.example.net/releases/alpha/", "repository transport policy"},
      {"alpha", "http://releases.example.net/releases/alpha/", "repository transport policy"},
      {"alpha", "http://127.0.0.1:8080/", "repository transport policy"},
      {"alpha", "https://releases.example.net/", "repository transport policy"},
      {"alpha", "https://h/x/releases/alpha/../releases/alpha/", "ok"},  // dot segments resolved
      {"alpha", "https://h/releases/alph%61/", "repository transport policy"},
      // Not an absolute URL at all.
      {"alpha", "/releases/alpha/", "repository URL"},
      {"alpha", "releases.example.net/releases/alpha/", "repository URL"},
      {"alpha", "https://", "repository URL"},
      {"alpha", "https://h:99999/releases/alpha/", "repository URL"},
      {"qualification", "http://256.0.0.1:8080/", "repository URL"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_text(channel_document(c.channel, c.base)), c.want)
        << c.channel << " " << c.base;
  }
}

}  // namespace
}  // namespace kq::release
