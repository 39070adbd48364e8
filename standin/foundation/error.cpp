// NSError: a domain, a code and the text the platform would show for it.
#include "standin/foundation/error.h"

#include "standin/foundation/strings.h"

namespace standin {
namespace {

ErrorState& error(id self) {
  return stateOf<ErrorState>(self);
}

// The description comes from the userInfo's NSLocalizedDescription when it has one.
id errorWithDomain(id, SEL, id domain, NSInteger code, id userInfo) {
  if (!domain) fail("+[NSError errorWithDomain:code:userInfo:]: nil domain");
  id given = userInfo
                 ? bridge::send(userInfo, "objectForKey:", makeString("NSLocalizedDescription"))
                 : nullptr;
  id e = makeError(textOf(domain), code, given && isString(given) ? textOf(given) : "");
  error(e).userInfo.reset(userInfo);
  return e;
}
id domain(id self, SEL) {
  return makeString(error(self).domain);
}
NSInteger code(id self, SEL) {
  return error(self).code;
}
// Foundation answers an empty dictionary for an error made without one.
id userInfo(id self, SEL) {
  auto& e = error(self);
  if (!e.userInfo) e.userInfo.reset(autoreleaseObject(bridge::sendClass("NSDictionary", "new")));
  return e.userInfo.get();
}
// Without a text of its own, Foundation's generic one in the bundle's language (Russian: see
// FIDELITY.md, "Errors").
id localizedDescription(id self, SEL) {
  auto& e = error(self);
  if (!e.description.empty()) return makeString(e.description);
  return makeString("Не удалось завершить операцию. (" + e.domain + ", ошибка " +
                    std::to_string(e.code) + ")");
}

__attribute__((constructor)) void registerError() {
  ClassDef("NSError", "NSObject", [] { return new ErrorState; })
      .classMethod("errorWithDomain:code:userInfo:", errorWithDomain)
      .method("domain", domain)
      .method("code", code)
      .method("userInfo", userInfo)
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

id makeOutOfSpaceError(int posix) {
  id info = autoreleaseObject(bridge::sendClass("NSMutableDictionary", "new"));
  // Not Apple's Russian, which is not published: ours, after Foundation's English.
  bridge::send<void>(info, "setObject:forKey:",
                     makeString("Не удалось сохранить файл, так как недостаточно места."),
                     makeString("NSLocalizedDescription"));
  bridge::send<void>(info, "setObject:forKey:", makeError("NSPOSIXErrorDomain", posix, ""),
                     makeString("NSUnderlyingError"));
  constexpr NSInteger NSFileWriteOutOfSpaceError = 640;
  return bridge::sendClass("NSError",
                           "errorWithDomain:code:userInfo:", makeString("NSCocoaErrorDomain"),
                           NSFileWriteOutOfSpaceError, info);
}

} // namespace standin
