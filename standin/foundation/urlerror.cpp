// NSURLErrorDomain's errors: one table of codes and their Russian texts (the bundle's language),
// for the scripted and the live world alike.
#include "standin/foundation/urlerror.h"

#include "standin/foundation/error.h"
#include "standin/foundation/strings.h"
#include "standin/foundation/url.h"

namespace standin {

const std::vector<URLErrorText>& urlErrorTexts() {
  static const std::vector<URLErrorText> table = {
      {urlerror::cancelled, "отменено", false},
      {urlerror::badURL, "Неверный URL.", false},
      {urlerror::timedOut, "Превышен лимит времени на запрос.", true},
      {urlerror::unsupportedURL, "Неподдерживаемый URL.", false},
      {urlerror::cannotFindHost, "Не удалось найти сервер с указанным именем узла.", false},
      {urlerror::cannotConnectToHost, "Не удалось подключиться к серверу.", true},
      {urlerror::networkConnectionLost, "Сетевое соединение потеряно.", true},
      {urlerror::httpTooManyRedirects, "Слишком много перенаправлений.", false},
      {urlerror::resourceUnavailable, "Ресурс недоступен.", false},
      {urlerror::notConnectedToInternet, "Похоже, нет подключения к интернету.", false},
      {urlerror::badServerResponse, "Сервер ответил неверно.", false},
      {urlerror::cannotParseResponse, "Не удалось разобрать ответ сервера.", false},
      {urlerror::fileDoesNotExist, "Запрошенный URL не найден на этом сервере.", false},
      {urlerror::secureConnectionFailed,
       "Произошла ошибка SSL, и безопасное подключение к серверу невозможно.", false},
      {urlerror::serverCertificateUntrusted,
       "Сертификат этого сервера недействителен. Возможно, вы подключаетесь к серверу, который "
       "выдаёт себя за «%@», что может поставить под угрозу вашу конфиденциальную информацию.",
       false},
      {urlerror::cannotCreateFile, "Не удалось создать файл.", false},
      {urlerror::cannotWriteToFile, "Не удалось записать файл.", false},
  };
  return table;
}

std::string urlErrorText(NSInteger code, const std::string& host) {
  for (auto& row : urlErrorTexts()) {
    if (row.code != code) continue;
    std::string text = row.text;
    if (size_t at = text.find("%@"); at != std::string::npos) text.replace(at, 2, host);
    return text;
  }
  fail("NSURLErrorDomain " + std::to_string(code) + " has no text in the stand-in's table");
}

id makeURLError(NSInteger code, const std::string& failingURL) {
  id url = failingURL.empty() ? nullptr : makeURL(failingURL);
  id host = url ? bridge::send(url, "host") : nullptr;
  std::string description = urlErrorText(code, host ? textOf(host) : "");
  id info = autoreleaseObject(bridge::sendClass("NSMutableDictionary", "new"));
  if (url) {
    bridge::send<void>(info, "setObject:forKey:", url, makeString("NSErrorFailingURLKey"));
    bridge::send<void>(info, "setObject:forKey:", makeString(failingURL),
                       makeString("NSErrorFailingURLStringKey"));
  }
  bridge::send<void>(info, "setObject:forKey:", makeString(description),
                     makeString("NSLocalizedDescription"));
  return bridge::sendClass(
      "NSError", "errorWithDomain:code:userInfo:", makeString("NSURLErrorDomain"), code, info);
}

} // namespace standin
