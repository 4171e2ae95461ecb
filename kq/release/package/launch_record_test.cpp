/*
 * Tests the launch record checks by the exact text each input yields, with "ok" standing for
 * success. The table tests start from one valid record, change one thing per case in most rows,
 * and compare the resulting text, so a change in wording or in the order of the checks shows up
 * here. Rule cases for the whole record travel through JSON and back, policy cases call
 * validate_policy directly, and the JSON cases edit the written text itself. The CA test hashes
 * real bytes and compares them with a pin made from them.
 */
#include "kq/release/package/launch_record.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/platform/temp_dir.h"

namespace kq::release::package {
namespace {

using platform::testing::text_of;

// Has the form of a digest, 64 lower-case hex digits, but belongs to no particular content. That
// is enough here because validate_launch checks the form of a digest and hashes nothing.
const std::string kDigest(64, 'a');

// The baseline must pass every check, or a case could fail for a reason other than its own change.
// It uses platform trust, so cases about an isolated CA set the trust themselves. The JSON cases
// search its written form for values such as world 7 and profile 5, so changing those here means
// changing the searches too.
Launch valid_launch() {
  Launch l;
  l.schema = std::string(kLaunchSchema);
  l.provider = Policy{std::string(kPolicySchema), "https://login.example.test", "velquor",
                      "client-1", PlatformTrust{}};
  l.world = 7;
  l.address = "127.0.0.1:4433";
  l.server_name = "realm.example.test";
  l.certificate = "certs/realm.der";
  l.certificate_sha256 = kDigest;
  l.content = "content/era.json";
  l.content_identity = kDigest;
  l.profile = 5;
  l.support_reports = true;
  return l;
}

// Writes the record as JSON so that a changed Launch passes through the reader as well as the
// rules.
std::string text_for(const Launch& l) { return json::write_canonical(l); }

Result<Launch> validate_text(std::string_view text) { return validate_launch(as_bytes(text)); }

// Each changed record still reads as a Launch, so the texts come from the rules after reading and
// not from "public launch shape". Limits are tested from both sides: a server name of 253 bytes
// passes and one of 254 does not.
TEST(LaunchRecord, RulesInTheirOrder) {
  struct Case {
    const char* what;
    std::function<void(Launch&)> change;
    const char* text;
  };
  const Case cases[] = {
      {"valid", [](Launch&) {}, "ok"},
      {"isolated CA", [](Launch& l) { l.provider.trust = IsolatedCaTrust{kDigest}; }, "ok"},
      {"schema", [](Launch& l) { l.schema += "x"; }, "public launch identity"},
      {"world 0", [](Launch& l) { l.world = 0; }, "public launch identity"},
      {"profile 6", [](Launch& l) { l.profile = 6; }, "public launch identity"},
      {"host name address", [](Launch& l) { l.address = "realm.test:4433"; },
       "public launch identity"},
      {"IPv4 without port", [](Launch& l) { l.address = "127.0.0.1"; }, "public launch identity"},
      {"bracketed IPv6 with port", [](Launch& l) { l.address = "[::1]:4433"; }, "ok"},
      {"IPv6 with zone", [](Launch& l) { l.address = "[fe80::1%2]:4433"; }, "ok"},
      {"empty server name", [](Launch& l) { l.server_name.clear(); }, "public launch identity"},
      {"server name 253", [](Launch& l) { l.server_name = std::string(253, 'r'); }, "ok"},
      {"server name 254", [](Launch& l) { l.server_name = std::string(254, 'r'); },
       "public launch identity"},
      {"upper-case certificate pin",
       [](Launch& l) { l.certificate_sha256 = std::string(64, 'A'); }, "public digest grammar"},
      {"63-digit certificate pin", [](Launch& l) { l.certificate_sha256.pop_back(); },
       "public digest grammar"},
      {"content identity", [](Launch& l) { l.content_identity = std::string(64, 'g'); },
       "public digest grammar"},
      {"isolated CA pin", [](Launch& l) { l.provider.trust = IsolatedCaTrust{"00"}; },
       "public digest grammar"},
      // The policy is tested before the record's own identity.
      {"bad schema and bad policy",
       [](Launch& l) {
         l.schema = "x";
         l.provider.tenant.clear();
       },
       "public policy grammar"},
  };
  // Each case starts from a fresh record, so changes don't add up from one case to the next.
  for (const Case& c : cases) {
    Launch l = valid_launch();
    c.change(l);
    EXPECT_EQ(text_of(validate_text(text_for(l))), c.text) << c.what;
  }
}

// Calls validate_policy without JSON between, so a case depends on the policy rules alone. The
// longest accepted values are built to the exact limit: a tenant of 1 + 31 = 32 bytes, and a
// client id of 124 letters and 4 marks, 128 in all.
TEST(LaunchRecord, PolicyRules) {
  struct Case {
    const char* what;
    std::function<void(Policy&)> change;
    const char* text;
  };
  const Case cases[] = {
      {"http issuer", [](Policy& p) { p.issuer = "http://login.example.test"; },
       "public issuer grammar"},
      {"short issuer", [](Policy& p) { p.issuer = "https:/"; }, "public issuer grammar"},
      {"prefix before schema",
       [](Policy& p) {
         // Both the schema and the prefix are wrong. If the schema were tested first, the answer
         // would be "public policy grammar".
         p.schema = "x";
         p.issuer = "login.example.test";
       },
       "public issuer grammar"},
      {"schema", [](Policy& p) { p.schema = "velquor.v4.rookmarle-policy/2"; },
       "public policy grammar"},
      {"nothing after the scheme", [](Policy& p) { p.issuer = "https://"; },
       "public policy grammar"},
      {"upper case host", [](Policy& p) { p.issuer = "https://Login.example.test"; },
       "public policy grammar"},
      {"trailing slash", [](Policy& p) { p.issuer += "/"; }, "public policy grammar"},
      {"trailing full stop", [](Policy& p) { p.issuer += "."; }, "public policy grammar"},
      {"port", [](Policy& p) { p.issuer += ":443"; }, "public policy grammar"},
      {"two full stops", [](Policy& p) { p.issuer = "https://login..test"; },
       "public policy grammar"},
      {"label starting with hyphen", [](Policy& p) { p.issuer = "https://-login.test"; },
       "public policy grammar"},
      {"label ending with hyphen", [](Policy& p) { p.issuer = "https://login-.test"; },
       "public policy grammar"},
      {"label of 64", [](Policy& p) { p.issuer = "https://" + std::string(64, 'a'); },
       "public policy grammar"},
      {"label of 63", [](Policy& p) { p.issuer = "https://" + std::string(63, 'a'); }, "ok"},
      {"issuer of 513",
       [](Policy& p) {
         // Built so that length is the only fault. Eight-byte pieces grow the text from 8 to 520
         // bytes, and the cut to 513 leaves 63 whole labels of seven letters and a last label "a",
         // which the host rule would accept.
         p.issuer = "https://";
         while (p.issuer.size() < 513) p.issuer += "abcdefg.";
         p.issuer.resize(513);
         // Keeps a cut that lands on a full stop from leaving an empty last label, which would be
         // refused for another reason.
         if (p.issuer.back() == '.') p.issuer.back() = 'z';
       },
       "public policy grammar"},
      {"digit labels", [](Policy& p) { p.issuer = "https://192.168.0.1"; }, "ok"},
      {"non-ASCII host", [](Policy& p) { p.issuer = "https://l\xc3\xb6gin.test"; },
       "public policy grammar"},
      {"one-letter tenant", [](Policy& p) { p.tenant = "v"; }, "ok"},
      {"tenant of 32", [](Policy& p) { p.tenant = "v" + std::string(31, '_'); }, "ok"},
      {"tenant of 33", [](Policy& p) { p.tenant = std::string(33, 'v'); },
       "public policy grammar"},
      {"tenant starting with a digit", [](Policy& p) { p.tenant = "1v"; },
       "public policy grammar"},
      {"tenant with upper case", [](Policy& p) { p.tenant = "vQ"; }, "public policy grammar"},
      {"empty tenant", [](Policy& p) { p.tenant.clear(); }, "public policy grammar"},
      {"client id of 128 unreserved",
       [](Policy& p) { p.client_id = std::string(124, 'Z') + "-._~"; }, "ok"},
      {"client id of 129", [](Policy& p) { p.client_id = std::string(129, 'a'); },
       "public policy grammar"},
      {"client id with a space", [](Policy& p) { p.client_id = "client 1"; },
       "public policy grammar"},
      {"empty client id", [](Policy& p) { p.client_id.clear(); }, "public policy grammar"},
  };
  for (const Case& c : cases) {
    Policy p = valid_launch().provider;
    c.change(p);
    EXPECT_EQ(text_of(validate_policy(p)), c.text) << c.what;
  }
}

// Covers what the reader accepts before any rule runs: records as objects or as arrays, both forms
// of the trust, and the faults that end in "public launch shape".
TEST(LaunchRecord, JsonForms) {
  // In array form the values stand in the order of the field list without their names, and the
  // trust begins with its mode, followed by its own fields.
  const std::string policy_array =
      R"(["velquor.v4.rookmarle-policy/1","https://login.example.test","velquor","client-1",)"
      R"(["isolated-ca",")" + kDigest + R"("]])";
  const std::string array_form =
      R"(["velquor.v4.rookmarle-client/1",)" + policy_array +
      R"(,7,"127.0.0.1:4433","realm.example.test","certs/realm.der",")" + kDigest +
      R"(","content/era.json",")" + kDigest + R"(",5,true])";
  auto from_array = validate_text(array_form);
  // Stops the test here on a failure, since the comparison below reads the value.
  ASSERT_TRUE(from_array) << from_array.error().text();
  Launch expected = valid_launch();
  expected.provider.trust = IsolatedCaTrust{kDigest};
  EXPECT_EQ(*from_array, expected);

  const std::string object = text_for(valid_launch());
  // Changes the first match only. The search text must match the written JSON byte for byte,
  // without spaces; if it is missing, the expectation reports it, because the unchanged object is
  // valid and would let an "ok" case pass without testing anything.
  auto replace = [&](std::string_view from, std::string_view to) {
    std::string text = object;
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  const std::string platform = R"({"mode":"platform"})";
  struct Case {
    const char* what;
    std::string text;
    const char* result;
  };
  // The reader's errors share one text, so these cases show that an input is refused, not why.
  // 18446744073709551616 is 2^64, one more than world can hold. The array of 10 drops the six
  // characters ",true]" and closes the array again, losing support_reports; the array of 12 adds a
  // value after it. An extra member is ignored under platform trust but refused under an isolated
  // CA.
  const Case cases[] = {
      {"object form", object, "ok"},
      {"whitespace after", object + " \t\r\n", "ok"},
      {"text after", object + "x", "public launch shape"},
      {"extra key in the record", replace("\"world\"", "\"extra\":1,\"world\""),
       "public launch shape"},
      {"extra key in the policy", replace("\"tenant\"", "\"extra\":1,\"tenant\""),
       "public launch shape"},
      {"missing support_reports", replace(",\"support_reports\":true", ""),
       "public launch shape"},
      {"repeated world", replace("\"world\":7", "\"world\":7,\"world\":7"),
       "public launch shape"},
      {"profile with a fraction", replace("\"profile\":5", "\"profile\":5.0"),
       "public launch shape"},
      {"negative world", replace("\"world\":7", "\"world\":-7"), "public launch shape"},
      {"world above u64", replace("\"world\":7", "\"world\":18446744073709551616"),
       "public launch shape"},
      {"string world", replace("\"world\":7", "\"world\":\"7\""), "public launch shape"},
      {"platform with an ignored sha256",
       replace(platform, R"({"sha256":"00","mode":"platform"})"), "ok"},
      {"platform array", replace(platform, R"(["platform"])"), "ok"},
      {"platform array with a second element", replace(platform, R"(["platform","x"])"),
       "public launch shape"},
      {"mode twice", replace(platform, R"({"mode":"platform","mode":"platform"})"),
       "public launch shape"},
      {"unknown mode", replace(platform, R"({"mode":"pinned"})"), "public launch shape"},
      {"isolated CA without sha256", replace(platform, R"({"mode":"isolated-ca"})"),
       "public launch shape"},
      {"isolated CA with another member",
       replace(platform, R"({"mode":"isolated-ca","sha256":")" + kDigest + R"(","x":1})"),
       "public launch shape"},
      {"isolated CA, mode last",
       replace(platform, R"({"sha256":")" + kDigest + R"(","mode":"isolated-ca"})"), "ok"},
      {"array of 10", array_form.substr(0, array_form.size() - 6) + "]", "public launch shape"},
      {"array of 12", array_form.substr(0, array_form.size() - 1) + ",true]",
       "public launch shape"},
      {"not JSON", "rookmarle", "public launch shape"},
      {"too deep", std::string(129, '[') + std::string(129, ']'), "public launch shape"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_of(validate_text(c.text)), c.result) << c.what;
  }
}

TEST(LaunchRecord, CaPolicy) {
  const Bytes ca = to_bytes("a CA certificate");
  Policy policy = valid_launch().provider;
  // The pin is computed from the same bytes, so the first check must pass; the next two keep this
  // pin and change only the bytes.
  policy.trust = IsolatedCaTrust{hex_lower(sha256_digest(ca))};
  EXPECT_EQ(text_of(check_ca_policy(policy, ca)), "ok");
  // Empty bytes are refused before anything is hashed, with the same text as a wrong digest.
  EXPECT_EQ(text_of(check_ca_policy(policy, {})), "public CA policy mismatch");
  EXPECT_EQ(text_of(check_ca_policy(policy, to_bytes("another"))), "public CA policy mismatch");
}

}  // namespace
}  // namespace kq::release::package
