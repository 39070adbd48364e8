// The certificate fingerprint: SHA-256 as FIPS 180-4 defines it, by the standard's own examples
// and lengths around the padding's edges against openssl, and the form a person compares.
#include "app/fingerprint.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace fingerprint_test {

namespace {

TEST(Fingerprint, Sha256OfTheStandardsExamples) {
  EXPECT_EQ(hexDigest(sha256("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hexDigest(sha256("")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hexDigest(sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(hexDigest(sha256(std::string(1000000, 'a'))),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// Messages whose padding ends a block exactly, or spills into a second one.
TEST(Fingerprint, Sha256AgreesWithOpensslAroundTheBlockEdges) {
  for (size_t n : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u}) {
    std::string bytes;
    for (size_t i = 0; i < n; i++)
      bytes += static_cast<char>((i * 131 + 7) & 0xff);
    std::string path = testing::TempDir() + "fingerprint-bytes";
    std::ofstream(path, std::ios::binary) << bytes;
    FILE* p = popen(("openssl dgst -sha256 -r " + path).c_str(), "r");
    ASSERT_TRUE(p);
    char out[65] = {};
    ASSERT_EQ(fread(out, 1, 64, p), 64u);
    pclose(p);
    EXPECT_EQ(hexDigest(sha256(bytes)), out) << n << " bytes";
  }
}

TEST(Fingerprint, ShownAsKeychainAccessShowsIt) {
  EXPECT_EQ(shownFingerprint("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"),
            "BA 78 16 BF 8F 01 CF EA 41 41 40 DE 5D AE 22 23 B0 03 61 A3 96 17 7A 9C B4 10 FF 61 "
            "F2 00 15 AD");
  EXPECT_EQ(shownFingerprint("not a digest"), "not a digest");
  EXPECT_EQ(shownFingerprint(std::string(64, 'g')), std::string(64, 'g'));
}

} // namespace

} // namespace fingerprint_test
