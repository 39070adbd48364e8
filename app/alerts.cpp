#include "app/alerts.h"

using namespace bridge;

id alert(const std::string& title, const std::string& info,
         std::initializer_list<std::string> buttons) {
  id a = makeObj("NSAlert");
  send(a, "autorelease");
  send<void>(a, "setMessageText:", str(title));
  send<void>(a, "setInformativeText:", str(info));
  bool first = true;
  for (const auto& b : buttons) {
    id button = send(a, "addButtonWithTitle:", str(b));
    // AppKit gives Escape only to a button titled "Cancel" in its own language, and Return to the
    // first button, which keeps it.
    if (!first && b == "Отмена") send<void>(button, "setKeyEquivalent:", str("\x1b"));
    first = false;
  }
  return a;
}

void message(const std::string& title, const std::string& info) {
  send<long>(alert(title, info, {"Готово"}), "runModal");
}
