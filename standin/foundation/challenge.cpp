// Authentication challenges as the URL Loading System hands them to a delegate: a protection
// space (host, port, protocol, method, and for a server's certificate the trust to judge), and the
// credential the delegate may answer with.
#include "standin/foundation/challenge.h"
#include "standin/foundation/strings.h"

extern "C" {
// NSURLProtectionSpace.h's constants, exported as Foundation exports them. The program compares
// with isEqualToString:, as the documentation shows, so only their text matters.
__attribute__((visibility("default"))) id NSURLAuthenticationMethodServerTrust = nullptr;
__attribute__((visibility("default"))) id NSURLAuthenticationMethodDefault = nullptr;
__attribute__((visibility("default"))) id NSURLProtectionSpaceHTTPS = nullptr;
}

namespace standin {
namespace {

ProtectionSpaceState& space(id self) {
  return stateOf<ProtectionSpaceState>(self);
}

id spaceHost(id self, SEL) {
  return makeString(space(self).host);
}
NSInteger spacePort(id self, SEL) {
  return space(self).port;
}
id spaceProtocol(id self, SEL) {
  return makeString(space(self).protocol);
}
id spaceMethod(id self, SEL) {
  return makeString(space(self).method);
}
// Nil unless the space is a server's trust (NSURLProtectionSpace serverTrust).
id spaceServerTrust(id self, SEL) {
  return space(self).serverTrust.get();
}

id challengeSpace(id self, SEL) {
  return stateOf<ChallengeState>(self).protectionSpace.get();
}
NSInteger previousFailureCount(id, SEL) {
  return 0;
}

// +[NSURLCredential credentialForTrust:]: autoreleased, as a convenience constructor's result.
id credentialForTrust(id, SEL, id trust) {
  if (!trust) fail("+[NSURLCredential credentialForTrust:] of nil (the trust is nonnull)");
  id c = bridge::sendClass("NSURLCredential", "new");
  stateOf<CredentialState>(c).trust.reset(trust);
  return autoreleaseObject(c);
}

id makeConstant(const char* text) {
  id s = bridge::sendClass("NSString", "new"); // lives as long as the process, as the real ones
  stateOf<StringState>(s).text = text;
  return s;
}

__attribute__((constructor(103))) void registerChallenges() {
  NSURLAuthenticationMethodServerTrust = makeConstant("NSURLAuthenticationMethodServerTrust");
  NSURLAuthenticationMethodDefault = makeConstant("NSURLAuthenticationMethodDefault");
  NSURLProtectionSpaceHTTPS = makeConstant("https");
  ClassDef("NSURLProtectionSpace", "NSObject", [] { return new ProtectionSpaceState; })
      .method("host", spaceHost)
      .method("port", spacePort)
      .method("protocol", spaceProtocol)
      .method("authenticationMethod", spaceMethod)
      .method("serverTrust", spaceServerTrust)
      .done();
  ClassDef("NSURLAuthenticationChallenge", "NSObject", [] { return new ChallengeState; })
      .method("protectionSpace", challengeSpace)
      .method("previousFailureCount", previousFailureCount)
      .done();
  ClassDef("NSURLCredential", "NSObject", [] { return new CredentialState; })
      .classMethod("credentialForTrust:", credentialForTrust)
      .done();
}

} // namespace

id makeServerTrustChallenge(const std::string& host, NSInteger port, id trust) {
  id s = autoreleaseObject(bridge::sendClass("NSURLProtectionSpace", "new"));
  auto& ps = space(s);
  ps.host = host;
  ps.port = port;
  ps.protocol = "https";
  ps.method = "NSURLAuthenticationMethodServerTrust";
  ps.serverTrust.reset(trust);
  id c = autoreleaseObject(bridge::sendClass("NSURLAuthenticationChallenge", "new"));
  stateOf<ChallengeState>(c).protectionSpace.reset(s);
  return c;
}

id credentialTrust(id credential) {
  return credential ? stateOf<CredentialState>(credential).trust.get() : nullptr;
}

id challengeTrust(id challenge) {
  return space(stateOf<ChallengeState>(challenge).protectionSpace.get()).serverTrust.get();
}

} // namespace standin
