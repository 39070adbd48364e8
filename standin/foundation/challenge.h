// NSURLAuthenticationChallenge, NSURLProtectionSpace and NSURLCredential of the stand-in: what an
// engine puts to a delegate when a server must be trusted or a credential given. The trust object
// itself is Security's; Foundation only carries it.
#pragma once

#include "standin/foundation/object.h"

#include <string>

namespace standin {

struct ProtectionSpaceState : Object {
  std::string host, protocol, method;
  NSInteger port = 0;
  Ref serverTrust; // a server-trust space's trust, else nil
};

struct ChallengeState : Object {
  Ref protectionSpace;
};

struct CredentialState : Object {
  Ref trust; // the trust credentialForTrust: was made for
};

// A new autoreleased server-trust challenge for `host`:`port` over HTTPS, carrying `trust`.
id makeServerTrustChallenge(const std::string& host, NSInteger port, id trust);
// The trust a credential was made for; nil for another credential or none.
id credentialTrust(id credential);
// A challenge's trust, nil when it is of another kind.
id challengeTrust(id challenge);

} // namespace standin
