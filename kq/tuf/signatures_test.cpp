/*
 * Checks the signature code at three levels: Ed25519 against published vectors, the threshold
 * count against keys generated at run time, and the hexadecimal decoder by itself. The threshold
 * test builds one role and one key map, then runs a table of signature lists through
 * verify_threshold and compares the error kinds. TestKey supplies both the public entry for the
 * map and the signatures, so the two match by construction.
 */
#include "kq/tuf/signatures.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "kq/base/hex.h"

namespace kq::tuf {
namespace {

// RFC 8032, section 7.1, tests 1 and 2.
constexpr std::string_view kPublic1 = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
// Signs the empty message; kSig2 below signs the single byte 0x72.
constexpr std::string_view kSig1 =
    "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b";
constexpr std::string_view kPublic2 = "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c";
constexpr std::string_view kSig2 =
    "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00";

TEST(Ed25519, VerifiesTheRfcVectorsAndNothingElse) {
  EXPECT_TRUE(ed25519_verify(kPublic1, kSig1, ""));
  EXPECT_TRUE(ed25519_verify(kPublic2, kSig2, "\x72"));
  EXPECT_FALSE(ed25519_verify(kPublic1, kSig1, "\x72"));   // other message
  EXPECT_FALSE(ed25519_verify(kPublic2, kSig1, ""));       // other key
  std::string flipped(kSig1);
  // The digit is swapped for a different valid one, so the text still decodes to 64 bytes and the
  // refusal comes from the verification itself.
  flipped[10] = flipped[10] == '0' ? '1' : '0';
  EXPECT_FALSE(ed25519_verify(kPublic1, flipped, ""));
  std::string upper(kSig1);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_FALSE(ed25519_verify(kPublic1, upper, ""));       // hexadecimal is lower case
  // Dropping two characters removes one whole byte, leaving 63 bytes here and a 31-byte key below.
  // Both are still valid hexadecimal, so it is the length check that refuses them.
  EXPECT_FALSE(ed25519_verify(kPublic1, kSig1.substr(2), ""));
  EXPECT_FALSE(ed25519_verify(kPublic1.substr(2), kSig1, ""));
}

// A key made for the test and its signatures over one message.
struct TestKey {
  std::string id;
  Key key;
  // Owned by this object and freed in the destructor; copying is deleted because two copies would
  // free the same key.
  EVP_PKEY* pkey = nullptr;

  explicit TestKey(std::string keyid) : id(std::move(keyid)) {
    pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    unsigned char raw[32];
    size_t size = sizeof raw;
    // `size` goes in as the room in `raw` and comes back as the number of bytes written, which
    // bounds the view below.
    EVP_PKEY_get_raw_public_key(pkey, raw, &size);
    key = {"ed25519", "ed25519", hex_lower(ByteView(raw, size))};
  }
  ~TestKey() { EVP_PKEY_free(pkey); }
  TestKey(const TestKey&) = delete;
  TestKey& operator=(const TestKey&) = delete;

  // Signs the message as given, without canonicalising it, and labels the result with this key's
  // id. A test that needs another label or a broken signature edits the returned copy.
  Signature sign(std::string_view message) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned char sig[64];
    size_t size = sizeof sig;
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, pkey);
    EVP_DigestSign(ctx, sig, &size, reinterpret_cast<const unsigned char*>(message.data()), message.size());
    EVP_MD_CTX_free(ctx);
    return {id, hex_lower(ByteView(sig, size))};
  }
};

TEST(VerifyThreshold, CountsDistinctAuthorisedKeysThatVerify) {
  const std::string message = R"({"_type":"targets"})";
  const TestKey a("a"), b("b"), c("c"), outsider("x");
  std::map<std::string, Key, std::less<>> keys{{"a", a.key}, {"b", b.key}, {"c", c.key}, {"x", outsider.key}};
  keys["r"] = {"rsa", "rsassa-pss-sha256", "-----BEGIN PUBLIC KEY-----"};
  keys["a-again"] = a.key;  // the key of "a" under a second id
  // Six ids but at most three countable keys: "r" is not Ed25519, "missing" has no entry in
  // `keys`, and "a-again" repeats the key of "a". The outsider "x" is the reverse case, present in
  // `keys` but not listed here.
  const RoleKeys two_of{{"a", "b", "c", "r", "missing", "a-again"}, 2};
  Signature a_again = a.sign(message);
  a_again.keyid = "a-again";
  Signature bad_b = b.sign(message);
  // Changing one digit keeps the signature well formed, so it reaches the verifier and fails
  // there.
  bad_b.sig[0] = bad_b.sig[0] == '0' ? '1' : '0';

  // The error kind shows how far a signature got. Those under "x", "missing" and "r" are passed
  // over before verification and leave missing_signatures, whereas bad_b and the signature over
  // other bytes are verified, fail, and give bad_signature.
  const struct {
    const char* what;
    std::vector<Signature> signatures;
    std::optional<ErrorKind> error;
  } cases[] = {
      {"two of three", {a.sign(message), c.sign(message)}, std::nullopt},
      {"all three", {a.sign(message), b.sign(message), c.sign(message)}, std::nullopt},
      {"a bad one beside two good ones", {a.sign(message), bad_b, c.sign(message)}, std::nullopt},
      {"one", {a.sign(message)}, ErrorKind::missing_signatures},
      {"one key twice", {a.sign(message), a.sign(message)}, ErrorKind::missing_signatures},
      {"one key under two ids", {a.sign(message), a_again}, ErrorKind::missing_signatures},
      {"a second id beside another key", {a_again, c.sign(message)}, std::nullopt},
      {"a key the role does not list", {a.sign(message), outsider.sign(message)}, ErrorKind::missing_signatures},
      {"a listed key without a key entry", {a.sign(message), {"missing", std::string(kSig1)}}, ErrorKind::missing_signatures},
      {"a key of another type", {a.sign(message), {"r", std::string(kSig1)}}, ErrorKind::missing_signatures},
      {"one good, one bad", {a.sign(message), bad_b}, ErrorKind::bad_signature},
      {"signed over other bytes", {a.sign(message), c.sign(message + " ")}, ErrorKind::bad_signature},
      {"none", {}, ErrorKind::missing_signatures},
  };
  for (const auto& tc : cases) {
    const Status status = verify_threshold("targets", two_of, keys, tc.signatures, message);
    if (tc.error) {
      ASSERT_FALSE(status.has_value()) << tc.what;
      EXPECT_EQ(status.error().kind(), *tc.error) << tc.what << ": " << status.error().message();
    } else {
      EXPECT_TRUE(status.has_value()) << tc.what << ": " << status.error().message();
    }
  }
}

TEST(DecodeLowerHex, AcceptsOnlyEvenLowerCaseHex) {
  EXPECT_EQ(decode_lower_hex("00ff10"), (Bytes{0x00, 0xff, 0x10}));
  EXPECT_EQ(decode_lower_hex(""), Bytes{});
  // "0" and " 00" fail on their odd length; "0F" and "0g" have an even length and fail on the
  // second digit.
  for (const char* text : {"0", "0F", "0g", " 00"}) EXPECT_FALSE(decode_lower_hex(text).has_value()) << text;
}

}  // namespace
}  // namespace kq::tuf
