// NSError: a domain, a code and the text the platform would show for it.
#include "standin/foundation/error.h"

#include "standin/foundation/strings.h"

namespace standin {
namespace {

ErrorState& error(id self) {
  return stateOf<ErrorState>(self);
}

id errorWithDomain(id, SEL, id domain, NSInteger code, id /*userInfo*/) {
  if (!domain) fail("+[NSError errorWithDomain:code:userInfo:]: nil domain");
  return makeError(textOf(domain), code, "");
}
id domain(id self, SEL) {
  return makeString(error(self).domain);
}
NSInteger code(id self, SEL) {
  return error(self).code;
}
id localizedDescription(id self, SEL) {
  auto& e = error(self);
  if (!e.description.empty()) return makeString(e.description);
  return makeString("The operation couldn’t be completed. (" + e.domain + " error " +
                    std::to_string(e.code) + ".)");
}

__attribute__((constructor)) void registerError() {
  ClassDef("NSError", "NSObject", [] { return new ErrorState; })
      .classMethod("errorWithDomain:code:userInfo:", errorWithDomain)
      .method("domain", domain)
      .method("code", code)
      .method("localizedDescription", localizedDescription)
      .done();
}

} // namespace

id makeError(const std::string& domain, NSInteger code, const std::string& description) {
  id e = bridge::sendClass("NSError", "new");
  auto& s = error(e);
  s.domain = domain;
  s.code = code;
  s.description = description;
  return autoreleaseObject(e);
}

} // namespace standin
