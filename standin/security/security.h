// Security of the stand-in: trust objects and certificates, and the C functions of SecTrust.h and
// SecCertificate.h that the program looks up by name. An engine makes the trust of each TLS
// connection; whether the system trusts it is the world's to say (the scripted world's scenario,
// the live world's engine).
#pragma once

#include "standin/foundation/object.h"

#include <string>
#include <vector>

namespace standin::security {

// A new autoreleased certificate of these DER bytes.
id makeCertificate(const std::string& der);
// A new autoreleased trust for a connection to `host` that presented `chain` (DER bytes, the
// server's own certificate first), which the system trusts or not.
id makeTrust(const std::string& host, const std::vector<std::string>& chain, bool systemTrusts);
// The DER bytes of the certificate the server presented.
const std::string& presented(id trust);

} // namespace standin::security
