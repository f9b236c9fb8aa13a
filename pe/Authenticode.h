#pragma once
// Who signed a program: a certificate table (its WIN_CERTIFICATE entries)
// read far enough to name the signer of its PKCS #7 signed data. Nothing is
// checked cryptographically here; osslsigncode, signtool and Windows itself
// do that. Every length is checked against what encloses it.

#include <optional>
#include <string>
#include <string_view>

namespace vo::pe {

struct SignerNames {
  std::string subject;  // the signing certificate's common name, else its organisation
  std::string issuer;   // the same of the authority that issued it
};

// The names on the certificate the first signer of the first PKCS #7 entry
// points at (by issuer and serial number), as UTF-8 with control characters
// shown as '?'. nullopt when the table holds no such entry or it is not DER
// this reader understands.
std::optional<SignerNames> ReadSignerNames(std::string_view certificateTable);

}  // namespace vo::pe
