/*
 * Finds the first PKCS #7 signed-data entry in a PE attribute certificate table and names who
 * signed it. ReadSignerNames walks the WIN_CERTIFICATE entries; SignerOfSignedData descends the
 * signed data with DerReader to the first signer's issuer and serial number, then searches the
 * embedded certificates for one whose issuer and serial match byte for byte. NameOf reduces that
 * certificate's subject and issuer to a common name or organisation in UTF-8 with control
 * characters replaced. Any structure that does not parse gives nullopt rather than an error.
 */
#include "pe/Authenticode.h"

#include <cstdint>

#include "text/Unicode.h"

namespace vo::pe {
namespace {

constexpr uint8_t kInteger = 0x02, kObjectId = 0x06, kSequence = 0x30, kSet = 0x31;
constexpr uint8_t kContext0 = 0xA0, kContext1 = 0xA1;
constexpr uint16_t kPkcsSignedData = 0x0002;  // WIN_CERT_TYPE_PKCS_SIGNED_DATA

// 1.2.840.113549.1.7.2 (PKCS #7 signedData), 2.5.4.3 (commonName),
// 2.5.4.10 (organizationName), as DER contents.
constexpr std::string_view kSignedDataOid("\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02", 9);
constexpr std::string_view kCommonNameOid("\x55\x04\x03", 3);
constexpr std::string_view kOrganizationOid("\x55\x04\x0A", 3);

// Both views point into the caller's bytes, so an Element is usable only while those bytes live.
struct Element {
  uint8_t tag = 0;
  std::string_view content;  // the value's bytes
  std::string_view whole;    // tag, length and value: what two equal names share
};

// Reads DER elements one after another from a span of bytes. Only definite
// lengths of up to four bytes and single-byte tags: what signatures use.
class DerReader {
 public:
  explicit DerReader(std::string_view bytes) : fRest(bytes) {}

  bool AtEnd() const { return fRest.empty(); }

  // A high-tag-number form or a length byte of 0x80 is refused; for bytes 30 82 01 0A, two length
  // bytes give length 266 and the content starts at offset 4.
  std::optional<Element> Next() {
    if (fRest.size() < 2) return std::nullopt;
    const uint8_t tag = uint8_t(fRest[0]);
    if ((tag & 0x1F) == 0x1F) return std::nullopt;
    size_t at = 2;
    size_t length = uint8_t(fRest[1]);
    if (length & 0x80) {
      const size_t count = length & 0x7F;
      if (count == 0 || count > 4 || fRest.size() < at + count) return std::nullopt;
      length = 0;
      for (size_t i = 0; i < count; ++i) length = (length << 8) | uint8_t(fRest[at + i]);
      at += count;
    }
    // Compared against the remaining size minus at, which cannot wrap since at was checked to fit,
    // so a huge length cannot overflow an addition.
    if (length > fRest.size() - at) return std::nullopt;
    Element element{tag, fRest.substr(at, length), fRest.substr(0, at + length)};
    fRest.remove_prefix(at + length);
    return element;
  }

  // The next element when it has the tag, else nothing read.
  std::optional<Element> Next(uint8_t tag) {
    // Works on a copy and commits only on a matching tag, so an absent optional field leaves the
    // reader where it was.
    DerReader peek = *this;
    std::optional<Element> element = peek.Next();
    if (!element || element->tag != tag) return std::nullopt;
    *this = peek;
    return element;
  }

 private:
  std::string_view fRest;
};

// Replaces control characters below 0x20 and DEL with '?'.
std::string Shown(std::string text) {
  for (char& c : text) {
    if (uint8_t(c) < 0x20 || c == 0x7F) c = '?';
  }
  return text;
}

// A directory string as UTF-8: UTF8String, BMPString (UTF-16, big-endian),
// and the ASCII kinds (PrintableString, T61String, IA5String).
std::string DirectoryString(const Element& value) {
  switch (value.tag) {
    case 0x0C:
      // The UTF-8 case keeps the bytes unchanged only when Utf8ToUtf16 accepts them; otherwise it
      // falls through to "?".
      if (Utf8ToUtf16(value.content)) return Shown(std::string(value.content));
      break;
    case 0x1E: {
      // An odd byte count cannot be whole UTF-16 units and gives "?"; pairs are joined high byte
      // first, so 00 41 becomes 'A'.
      if (value.content.size() % 2 != 0) break;
      std::u16string text;
      for (size_t i = 0; i < value.content.size(); i += 2)
        text.push_back(char16_t(uint8_t(value.content[i]) << 8 | uint8_t(value.content[i + 1])));
      return Shown(Utf16ToUtf8(text));
    }
    case 0x13:
    case 0x14:
    case 0x16: {
      std::string text(value.content);
      for (char& c : text) {
        // Bytes with the top bit set are not ASCII and become '?' before the control check.
        if (uint8_t(c) >= 0x80) c = '?';
      }
      return Shown(text);
    }
  }
  // Any other string kind, and a rejected UTF-8 or odd-length BMP value, ends here.
  return "?";
}

// A distinguished name's common name, else its organisation, else empty.
std::string NameOf(const Element& name) {
  std::string common, organization;
  DerReader sets(name.content);
  // Walks every set and every attribute in it; the first common name and first organisation found
  // are kept and later ones ignored.
  while (std::optional<Element> set = sets.Next(kSet)) {
    DerReader attributes(set->content);
    while (std::optional<Element> attribute = attributes.Next(kSequence)) {
      DerReader parts(attribute->content);
      const std::optional<Element> type = parts.Next(kObjectId);
      const std::optional<Element> value = parts.Next();
      // An attribute lacking a type or a value is skipped rather than failing the whole name.
      if (!type || !value) continue;
      if (type->content == kCommonNameOid && common.empty()) common = DirectoryString(*value);
      if (type->content == kOrganizationOid && organization.empty()) organization = DirectoryString(*value);
    }
  }
  return common.empty() ? organization : common;
}

// From a certificate: its issuer, serial number and subject.
struct CertificateNames {
  Element serial, issuer, subject;
};

std::optional<CertificateNames> ReadCertificate(const Element& certificate) {
  DerReader outer(certificate.content);
  const std::optional<Element> tbs = outer.Next(kSequence);
  if (!tbs) return std::nullopt;
  DerReader fields(tbs->content);
  fields.Next(kContext0);  // the version, when not v1
  const std::optional<Element> serial = fields.Next(kInteger);
  const std::optional<Element> algorithm = fields.Next(kSequence);
  const std::optional<Element> issuer = fields.Next(kSequence);
  const std::optional<Element> validity = fields.Next(kSequence);
  const std::optional<Element> subject = fields.Next(kSequence);
  // Fields after the subject are not read; only those up to the subject must be present and in
  // order.
  if (!serial || !algorithm || !issuer || !validity || !subject) return std::nullopt;
  return CertificateNames{*serial, *issuer, *subject};
}

std::optional<SignerNames> SignerOfSignedData(std::string_view der) {
  DerReader top(der);
  const std::optional<Element> contentInfo = top.Next(kSequence);
  if (!contentInfo) return std::nullopt;
  DerReader info(contentInfo->content);
  const std::optional<Element> type = info.Next(kObjectId);
  const std::optional<Element> explicitContent = info.Next(kContext0);
  // The type must be the signed-data OID, and the explicit [0] wrapper holds the SignedData
  // sequence.
  if (!type || type->content != kSignedDataOid || !explicitContent) return std::nullopt;
  DerReader inner(explicitContent->content);
  const std::optional<Element> signedData = inner.Next(kSequence);
  if (!signedData) return std::nullopt;

  DerReader fields(signedData->content);
  const std::optional<Element> version = fields.Next(kInteger);
  const std::optional<Element> digestAlgorithms = fields.Next(kSet);
  const std::optional<Element> content = fields.Next(kSequence);
  const std::optional<Element> certificates = fields.Next(kContext0);
  fields.Next(kContext1);  // revocation lists
  const std::optional<Element> signerInfos = fields.Next(kSet);
  // The certificate list is required: without it there is nothing to match the signer against.
  if (!version || !digestAlgorithms || !content || !certificates || !signerInfos) return std::nullopt;

  // The first signer names its certificate by issuer and serial number.
  DerReader signers(signerInfos->content);
  const std::optional<Element> signer = signers.Next(kSequence);
  if (!signer) return std::nullopt;
  DerReader signerFields(signer->content);
  const std::optional<Element> signerVersion = signerFields.Next(kInteger);
  const std::optional<Element> issuerAndSerial = signerFields.Next(kSequence);
  if (!signerVersion || !issuerAndSerial) return std::nullopt;
  DerReader reference(issuerAndSerial->content);
  const std::optional<Element> issuer = reference.Next(kSequence);
  const std::optional<Element> serial = reference.Next(kInteger);
  if (!issuer || !serial) return std::nullopt;

  DerReader list(certificates->content);
  while (std::optional<Element> certificate = list.Next(kSequence)) {
    const std::optional<CertificateNames> names = ReadCertificate(*certificate);
    // Matched on whole encodings, so issuer and serial must be byte-identical, not merely equal
    // after decoding.
    if (names && names->issuer.whole == issuer->whole && names->serial.whole == serial->whole)
      return SignerNames{NameOf(names->subject), NameOf(names->issuer)};
  }
  // When no certificate matches the first signer the result is nullopt; later signers are not
  // tried.
  return std::nullopt;
}

// Callers must supply at least four bytes from at; ReadSignerNames checks for eight before calling
// it.
uint32_t Le32(std::string_view b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

}  // namespace

std::optional<SignerNames> ReadSignerNames(std::string_view table) {
  // WIN_CERTIFICATE: dwLength (header included), wRevision, wCertificateType,
  // then the certificate; each entry starts on an 8-byte boundary.
  while (table.size() >= 8) {
    const uint32_t length = Le32(table, 0);
    const uint16_t type = uint16_t(uint8_t(table[6]) | uint8_t(table[7]) << 8);
    // A length below the 8-byte header or past the remaining table stops the walk.
    if (length < 8 || length > table.size()) return std::nullopt;
    // Only the first signed-data entry is examined, and its result is returned even when it is
    // nullopt.
    if (type == kPkcsSignedData) return SignerOfSignedData(table.substr(8, length - 8));
    // Rounds up to the next 8-byte boundary: an entry of length 13 puts the next one at offset 16.
    const size_t next = (size_t(length) + 7) & ~size_t(7);
    // When the rounded length reaches the table's end there is no further entry.
    if (next >= table.size()) return std::nullopt;
    table.remove_prefix(next);
  }
  return std::nullopt;
}

}  // namespace vo::pe
