// WebKitErrorDomain: the errors the engine itself gives a navigation (WebKitErrors.h), with their
// texts in the bundle's language; and WKErrorDomain's for page scripts. Both engines make them
// here.
#include "standin/foundation/error.h"
#include "standin/webkit/webkit.h"

#include <map>

namespace standin {

id makeWebKitError(NSInteger code) {
  // Not Apple's Russian: WebKit's localised strings for these are not published; ours.
  static const std::map<NSInteger, const char*> texts = {
      {webkiterror::cannotShowMIMEType, "Содержимое этого типа не может быть показано."},
      {webkiterror::cannotShowURL, "Этот URL не может быть показан."},
      {webkiterror::frameLoadInterruptedByPolicyChange, "Загрузка кадра прервана."},
      {webkiterror::cannotUseRestrictedPort, "Подключение к закрытому сетевому порту запрещено."},
  };
  // Another code gets Foundation's generic text.
  auto it = texts.find(code);
  return makeError("WebKitErrorDomain", code, it == texts.end() ? "" : it->second);
}

id makeScriptError(NSInteger code) {
  // The program never shows these; WebKit's own English texts (WKError.mm).
  return makeError("WKErrorDomain", code,
                   code == wkerror::javaScriptExceptionOccurred
                       ? "A JavaScript exception occurred"
                       : "JavaScript execution returned a result of an unsupported type");
}

} // namespace standin
