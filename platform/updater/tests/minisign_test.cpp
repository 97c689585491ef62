/*
 * Tests the minisign parser and verifier against keys and signatures produced by the real minisign
 * program. The fixture makes a fresh key pair and a data file for each test, and sign() runs the
 * tool and parses its output. The refusal tests begin with valid material and alter one part of
 * it, so that the expected message points to a particular check.
 */
#include "zarp/updater/minisign.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "test_keys.h"
#include "zarp/base/encoding.h"

namespace zarp::updater {
namespace {

using testing::SignatureForm;

class Minisign : public ::testing::Test {
 protected:
  void SetUp() override {
    key = testing::make_key_pair(tmp.path, "release");
    file = tmp.path / "archive.gz";
    testing::write_text(file, data);
  }

  // A parse failure is recorded without stopping the test, and an empty Signature is returned, so
  // the checks that follow may fail as well.
  Signature sign(SignatureForm form, const std::string& comment = "zarp test release") {
    auto parsed = parse_signature(testing::sign_file(key, file, form, comment));
    EXPECT_TRUE(parsed.ok()) << parsed.error();
    return parsed.ok() ? parsed.value() : Signature{};
  }

  PublicKey public_key() { return decode_public_key_setting(key.setting).value(); }

  testing::TempFolder tmp;
  testing::TestKeyPair key;
  std::filesystem::path file;
  std::string data = std::string(5000, 'z') + "release bytes";
};

TEST_F(Minisign, AcceptsBothFormsThatMinisignWrites) {
  for (auto form : {SignatureForm::prehashed, SignatureForm::legacy}) {
    Signature sig = sign(form);
    EXPECT_EQ(sig.prehashed, form == SignatureForm::prehashed);
    EXPECT_EQ(sig.trusted_comment, "zarp test release");
    auto verified = verify_signature(public_key(), sig, data);
    EXPECT_TRUE(verified.ok()) << verified.error();
  }
}

TEST_F(Minisign, KeyIdIsPrintedAsMinisignDoes) {
  // The public-key file's comment names the same id; minisign leaves out
  // leading zeros, which key_id_text keeps (16 digits), so one in 16 keys differs
  // only there.
  std::string id = key_id_text(public_key().key_id);
  ASSERT_EQ(id.size(), 16u);
  // If the id were all zeros, find_first_not_of would return npos; the min then erases 15 digits
  // and leaves one.
  id.erase(0, std::min(id.find_first_not_of('0'), id.size() - 1));
  EXPECT_NE(key.public_text.find("minisign public key " + id + "\n"), std::string::npos) << key.public_text;
}

TEST_F(Minisign, RefusesChangedDataCommentOrKey) {
  for (auto form : {SignatureForm::prehashed, SignatureForm::legacy}) {
    Signature sig = sign(form);
    std::string changed = data;
    // Index 100 lies within the 5000 leading 'z' characters, so writing 'y' is a real change.
    changed[100] = 'y';
    EXPECT_EQ(verify_signature(public_key(), sig, changed).error(),
              "the update signature does not match the downloaded file");
    // Dropping the last byte checks that the signature covers the whole length of the data.
    EXPECT_EQ(verify_signature(public_key(), sig, data.substr(0, data.size() - 1)).error(),
              "the update signature does not match the downloaded file");

    // The trusted comment is bound to the file signature by the global one.
    Signature forged = sig;
    // The file signature still matches here, so verification gets as far as the global signature
    // and reports the other error.
    forged.trusted_comment = "zarp test release (edited)";
    EXPECT_EQ(verify_signature(public_key(), forged, data).error(),
              "the trusted comment of the update signature is not signed");
  }

  // Signed with another key: the ids differ and are both named.
  auto other = testing::make_key_pair(tmp.path, "other");
  // Signs the same file, so the key is the sole reason for the refusal.
  auto other_sig = parse_signature(testing::sign_file(other, file, SignatureForm::prehashed)).value();
  auto other_key = decode_public_key_setting(other.setting).value();
  EXPECT_EQ(verify_signature(public_key(), other_sig, data).error(),
            "the update was signed with key " + key_id_text(other_key.key_id) + ", not with the configured key " +
                key_id_text(public_key().key_id));

  // Same key id but another key's signature bytes (a forged id) still fails.
  Signature spoofed = other_sig;
  // Copying the configured id gets past the id comparison, which leaves the Ed25519 check to
  // refuse the signature.
  spoofed.key_id = public_key().key_id;
  EXPECT_EQ(verify_signature(public_key(), spoofed, data).error(),
            "the update signature does not match the downloaded file");
}

TEST_F(Minisign, RefusesMalformedKeysAndSignatureFiles) {
  // Each entry is sound up to the check it names. The 41 bytes are valid base64 but one short, and
  // "Xx" plus 40 bytes has the right length of 42 but the wrong algorithm.
  const struct {
    std::string setting;
    const char* text;
  } keys[] = {
      {"not base64!", "the update verification key is invalid: invalid base64 text"},
      {base64_encode("untrusted comment: only a comment\n"), "the update verification key is invalid: no key line"},
      {base64_encode("untrusted comment: x\n" + base64_encode(std::string(41, 'a')) + "\n"),
       "the update verification key is invalid: the key line does not hold 42 bytes"},
      {base64_encode("untrusted comment: x\n" + base64_encode("Xx" + std::string(40, 'a')) + "\n"),
       "the update verification key is invalid: not an Ed25519 key"},
  };
  for (const auto& c : keys) EXPECT_EQ(decode_public_key_setting(c.setting).error(), c.text) << c.setting;
  // minisign's "-P" form, the key line alone, is the same key.
  const std::string key_line = key.public_text.substr(key.public_text.find('\n') + 1);
  EXPECT_EQ(parse_public_key(key_line).value().key, public_key().key);

  const std::string good = testing::sign_file(key, file, SignatureForm::prehashed);
  auto lines_of = [&] {
    std::vector<std::string> lines;
    std::string rest = good;
    for (auto nl = rest.find('\n'); nl != std::string::npos; nl = rest.find('\n')) {
      lines.push_back(rest.substr(0, nl));
      rest = rest.substr(nl + 1);
    }
    return lines;
  };
  auto join = [](const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
  };
  // Replaces one line in a new copy of the valid file, so the other three stay correct and the
  // cases do not affect one another.
  auto with_line = [&](std::size_t i, const std::string& text) {
    auto lines = lines_of();
    lines[i] = text;
    return join(lines);
  };
  // Swaps the two algorithm bytes and keeps the other 72, so the length check for 74 passes and
  // the algorithm check is reached.
  const std::string unknown_alg = base64_encode("Eq" + base64_decode(lines_of()[1]).value().substr(2));
  const struct {
    std::string file;
    const char* text;
  } sigs[] = {
      {"", "invalid update signature: expected four lines"},
      {with_line(0, "comment: x"), "invalid update signature: the first line is not an untrusted comment"},
      {with_line(2, "comment: x"), "invalid update signature: the third line is not a trusted comment"},
      {with_line(1, "@@@"), "invalid update signature: invalid base64 text"},
      {with_line(1, base64_encode("ED")), "invalid update signature: the signature line does not hold 74 bytes"},
      {with_line(1, unknown_alg), "invalid update signature: unknown signature algorithm"},
      {with_line(3, base64_encode("short")), "invalid update signature: the global signature does not hold 64 bytes"},
  };
  // parse_signature checks both comment prefixes before it decodes any base64, so a case with a
  // bad first or third line fails without its signature being read.
  for (const auto& c : sigs) EXPECT_EQ(parse_signature(c.file).error(), c.text) << c.file;
}

}  // namespace
}  // namespace zarp::updater
