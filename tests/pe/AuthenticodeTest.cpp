// Naming who signed a program from its certificate table: a real table made
// by osslsigncode, hand-built signed data for each kind of name, and damaged
// tables that must be refused without reading past their bounds.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "pe/Authenticode.h"

namespace vo::pe::test {
namespace {

// fixtures/signature-table.bin: the certificate table of a program signed by
//   osslsigncode sign -certs cert.pem -ac ca.pem -key key.pem -n Test
// with a throw-away authority "/O=Corvenna Test Authority/CN=Corvenna Test CA"
// and a code-signing certificate "/O=羽毛工作室/CN=羽毛工作室 Signer" it issued
// (openssl -utf8): two certificates, the authority's sorted first.
std::string SignatureTable() {
  std::ifstream file(PE_TEST_SOURCE_DIR "/fixtures/signature-table.bin", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// DER, built by hand.
std::string Der(uint8_t tag, const std::string& content) {
  std::string out(1, char(tag));
  const size_t n = content.size();
  if (n < 0x80) {
    out += char(n);
  } else if (n < 0x100) {
    out += "\x81";
    out += char(n);
  } else {
    out += "\x82";
    out += char(n >> 8);
    out += char(n & 0xFF);
  }
  return out + content;
}
std::string Seq(const std::string& c) { return Der(0x30, c); }
std::string Set(const std::string& c) { return Der(0x31, c); }
std::string Integer(const std::string& c) { return Der(0x02, c); }
const std::string kCommonName("\x55\x04\x03", 3), kOrganization("\x55\x04\x0A", 3), kCountry("\x55\x04\x06", 3);

std::string Name(const std::vector<std::pair<std::string, std::string>>& attributes) {
  std::string sets;
  for (const auto& [type, value] : attributes) sets += Set(Seq(Der(0x06, type) + value));
  return Seq(sets);
}
std::string Utf8(const std::string& text) { return Der(0x0C, text); }

std::string Certificate(const std::string& serial, const std::string& issuer, const std::string& subject) {
  const std::string algorithm = Seq(Der(0x06, "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x0B") + Der(0x05, ""));
  const std::string validity = Seq(Der(0x17, "260101000000Z") + Der(0x17, "360101000000Z"));
  const std::string tbs = Seq(Der(0xA0, Integer("\x02")) + Integer(serial) + algorithm + issuer + validity + subject +
                              Seq(""));
  return Seq(tbs + algorithm + Der(0x03, std::string("\0", 1)));
}

// A WIN_CERTIFICATE entry of type 2 around PKCS #7 signed data whose first
// signer names (issuer, serial).
std::string Entry(const std::string& certificates, const std::string& issuer, const std::string& serial,
                  uint16_t type = 2) {
  const std::string signer = Seq(Integer("\x01") + Seq(issuer + Integer(serial)));
  const std::string signedData = Seq(Integer("\x01") + Set("") + Seq(Der(0x06, "\x2B\x06\x01\x04\x01\x82\x37\x02\x01\x04")) +
                                     Der(0xA0, certificates) + Set(signer));
  const std::string content = Seq(Der(0x06, std::string("\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02", 9)) +
                                  Der(0xA0, signedData));
  const uint32_t length = uint32_t(8 + content.size());
  std::string entry{char(length), char(length >> 8), char(length >> 16), char(length >> 24), 0, 2, char(type), 0};
  entry += content;
  entry.resize((entry.size() + 7) & ~size_t(7), '\0');
  return entry;
}

TEST(SignerNames, ReadsTheSignerOfARealSignature) {
  const std::string table = SignatureTable();
  ASSERT_GT(table.size(), 1000u);
  const std::optional<SignerNames> names = ReadSignerNames(table);
  ASSERT_TRUE(names);
  EXPECT_EQ(names->subject, "羽毛工作室 Signer");
  EXPECT_EQ(names->issuer, "Corvenna Test CA");
}

TEST(SignerNames, NamesTheCertificateTheSignerPointsAt) {
  const std::string authority = Name({{kOrganization, Utf8("Root Org")}, {kCommonName, Utf8("Root CA")}});
  const std::string publisher = Name({{kCommonName, Utf8("Plume Works")}});
  const std::string rootCert = Certificate("\x01", authority, authority);
  const std::string leafCert = Certificate("\x07", authority, publisher);
  struct Case {
    const char* name;
    std::string table;
    std::optional<std::string> subject;
  };
  const std::string bmp = Der(0x1E, std::string("\x7F\xBD\x6B\xDB", 4));  // 羽毛 as UTF-16BE
  const Case cases[] = {
      {"the leaf, listed after the authority", Entry(rootCert + leafCert, authority, "\x07"), "Plume Works"},
      {"the authority itself", Entry(rootCert + leafCert, authority, "\x01"), "Root CA"},
      {"a serial number no certificate has", Entry(rootCert + leafCert, authority, "\x08"), std::nullopt},
      {"an issuer no certificate has", Entry(rootCert + leafCert, publisher, "\x07"), std::nullopt},
      {"a BMPString name",
       Entry(Certificate("\x05", authority, Name({{kCommonName, bmp}})), authority, "\x05"), "羽毛"},
      {"a PrintableString name with a control character",
       Entry(Certificate("\x05", authority, Name({{kCommonName, Der(0x13, "Evil\nName")}})), authority, "\x05"),
       "Evil?Name"},
      {"no common name: the organisation",
       Entry(Certificate("\x05", authority, Name({{kCountry, Der(0x13, "CN")}, {kOrganization, Utf8("Org Only")}})),
             authority, "\x05"),
       "Org Only"},
      {"a UTF8String that is no UTF-8",
       Entry(Certificate("\x05", authority, Name({{kCommonName, Utf8("\xC3")}})), authority, "\x05"), "?"},
      {"an X.509 entry first, then the signed data",
       Entry(rootCert, authority, "\x01", 1) + Entry(rootCert + leafCert, authority, "\x07"), "Plume Works"},
      {"only an X.509 entry", Entry(rootCert, authority, "\x01", 1), std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<SignerNames> names = ReadSignerNames(c.table);
    ASSERT_EQ(names.has_value(), c.subject.has_value()) << c.name;
    if (names) {
      EXPECT_EQ(names->subject, *c.subject) << c.name;
      EXPECT_EQ(names->issuer, "Root CA") << c.name;
    }
  }
}

TEST(SignerNames, RefusesDamagedTablesWithinTheirBounds) {
  const std::string table = SignatureTable();
  ASSERT_FALSE(table.empty());
  auto withLength = [&](uint32_t length) {
    std::string copy = table;
    for (int i = 0; i < 4; ++i) copy[size_t(i)] = char(length >> (8 * i));
    return copy;
  };
  EXPECT_FALSE(ReadSignerNames(""));
  EXPECT_FALSE(ReadSignerNames(table.substr(0, 7)));
  EXPECT_FALSE(ReadSignerNames(withLength(7))) << "an entry shorter than its header";
  EXPECT_FALSE(ReadSignerNames(withLength(uint32_t(table.size() + 1)))) << "an entry past the table";
  // Every cut of the signed data, its entry's length cut to match, is no
  // signature; the sanitizers see any read past the cut.
  for (size_t cut = 8; cut < table.size(); cut += 7) {
    std::string shorter = withLength(uint32_t(cut)).substr(0, cut);
    EXPECT_FALSE(ReadSignerNames(shorter)) << "cut at " << cut;
  }
  // Every byte changed in turn, the length bytes of the DER among them:
  // never a read out of bounds, whatever is answered.
  for (size_t at = 8; at < table.size(); ++at) {
    std::string damaged = table;
    damaged[at] = char(damaged[at] ^ 0x80);
    (void)ReadSignerNames(damaged);
  }
}

}  // namespace
}  // namespace vo::pe::test
