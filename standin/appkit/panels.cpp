// NSSavePanel and NSOpenPanel, run modally through the world: the person chooses paths or cancels.
#include "standin/appkit/appkit.h"
#include "standin/foundation/array.h"
#include "standin/foundation/live.h"
#include "standin/foundation/runloop.h"
#include "standin/foundation/strings.h"
#include "standin/foundation/url.h"
#include "standin/foundation/world.h"

#include <deque>
#include <optional>

namespace standin {
namespace {

struct PanelState : WindowState {
  bool open = false; // an NSOpenPanel
  std::string name;
  bool multiple = false, directories = false, files = true;
  std::vector<Ref> urls;
  bool running = false;
};

// What the person will do at the next panels, in order: the paths chosen, or nothing (cancel).
std::deque<std::optional<std::vector<std::string>>>& answers() {
  static auto* a = new std::deque<std::optional<std::vector<std::string>>>;
  return *a;
}

PanelState& panel(id self) {
  return stateOf<PanelState>(self);
}

id savePanel(id cls, SEL) {
  return autoreleaseObject(bridge::send(cls, "new"));
}
id openPanel(id cls, SEL) {
  id p = bridge::send(cls, "new");
  panel(p).open = true;
  return autoreleaseObject(p);
}

void setNameFieldStringValue(id self, SEL, id name) {
  panel(self).name = textOf(name);
}
id nameFieldStringValue(id self, SEL) {
  return makeString(panel(self).name);
}
void setAllowsMultipleSelection(id self, SEL, BOOL flag) {
  panel(self).multiple = flag != NO;
}
BOOL allowsMultipleSelection(id self, SEL) {
  return panel(self).multiple ? YES : NO;
}
void setCanChooseDirectories(id self, SEL, BOOL flag) {
  panel(self).directories = flag != NO;
}
BOOL canChooseDirectories(id self, SEL) {
  return panel(self).directories ? YES : NO;
}
void setCanChooseFiles(id self, SEL, BOOL flag) {
  panel(self).files = flag != NO;
}
BOOL canChooseFiles(id self, SEL) {
  return panel(self).files ? YES : NO;
}

id panelURL(id self, SEL) {
  auto& p = panel(self);
  return p.urls.empty() ? nullptr : p.urls.front().get();
}
id panelURLs(id self, SEL) {
  std::vector<id> items;
  for (auto& u : panel(self).urls)
    items.push_back(u.get());
  return makeArray(items);
}

std::string describe(const PanelState& p) {
  if (!p.open) return "save panel: " + p.name;
  std::string what = p.files && p.directories ? "files and folders"
                     : p.directories          ? "folders"
                                              : "files";
  return std::string("open panel: ") + (p.multiple ? "several " : "one of the ") + what;
}

NSInteger runModal(id self, SEL) {
  requireMainThread("-[NSSavePanel runModal]");
  auto& p = panel(self);
  if (p.running) fail("-[NSSavePanel runModal] on a panel that is already running");
  std::string kind = p.open ? "open panel" : "save panel";
  world().log(describe(p));
  Ref keep(self);
  p.running = true;
  ModalSession modal(self);
  std::optional<std::vector<std::string>> answer;
  if (Live* l = live()) {
    answer = l->runPanel({p.open, p.multiple, p.directories, p.files, p.name});
  } else {
    if (answers().empty()) fail("nobody answers the " + kind);
    answer = answers().front();
    answers().pop_front();
    bool done = false;
    schedule(
        now(), ModalMode, [&] { done = true; }, Keep::Script);
    if (!runLoop(ModalMode, [&] { return done; })) fail("the " + kind + " was never answered");
  }
  p.running = false;
  p.urls.clear();
  if (!answer) {
    world().log(kind + " cancelled");
    return 0;
  }
  if (answer->empty() || (answer->size() > 1 && !p.multiple))
    fail("the person cannot choose " + std::to_string(answer->size()) + " items in this " + kind);
  std::string chosen;
  for (auto& path : *answer) {
    bool folder = !path.empty() && path.back() == '/';
    if (p.open && folder && !p.directories) fail("the " + kind + " does not let folders be chosen");
    if (p.open && !folder && !p.files) fail("the " + kind + " does not let files be chosen");
    p.urls.emplace_back(bridge::sendClass("NSURL", "fileURLWithPath:", makeString(path)));
    chosen += (chosen.empty() ? "" : ", ") + path;
  }
  world().log(kind + " chose: " + chosen);
  return 1;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

__attribute__((constructor)) void registerPanels() {
  world().provide("choose in panel",
                  [](const std::string& paths) { answers().push_back(lines(paths)); });
  world().provide("cancel panel", [](const std::string&) { answers().push_back(std::nullopt); });
  ClassDef("NSSavePanel", "NSPanel", [] { return new PanelState; })
      .classMethod("savePanel", savePanel)
      .method("setNameFieldStringValue:", setNameFieldStringValue)
      .method("nameFieldStringValue", nameFieldStringValue)
      .method("runModal", runModal)
      .method("URL", panelURL)
      .done();
  ClassDef("NSOpenPanel", "NSSavePanel")
      .classMethod("openPanel", openPanel)
      .method("setAllowsMultipleSelection:", setAllowsMultipleSelection)
      .method("allowsMultipleSelection", allowsMultipleSelection)
      .method("setCanChooseDirectories:", setCanChooseDirectories)
      .method("canChooseDirectories", canChooseDirectories)
      .method("setCanChooseFiles:", setCanChooseFiles)
      .method("canChooseFiles", canChooseFiles)
      .method("URLs", panelURLs)
      .done();
}

} // namespace
} // namespace standin
