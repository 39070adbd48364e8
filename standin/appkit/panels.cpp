// NSSavePanel and NSOpenPanel, run modally through the world: the person chooses paths or cancels.
#include "standin/appkit/appkit.h"
#include "standin/foundation/array.h"
#include "standin/foundation/live.h"
#include "standin/foundation/runloop.h"
#include "standin/foundation/strings.h"
#include "standin/foundation/url.h"
#include "standin/foundation/world.h"

#include <deque>
#include <filesystem>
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

// What the person will do at the next panels, in order.
struct PanelAnswer {
  enum Kind { cancel, choose, save } kind = cancel;
  std::vector<std::string> paths; // chosen in an open panel
  std::string folder, name;       // a save panel: the folder, and the name typed ("": kept)
};
std::deque<PanelAnswer>& answers() {
  static auto* a = new std::deque<PanelAnswer>;
  return *a;
}

// The person answers a save panel from the folder they pick and the name field, which starts
// with what the program put there; a file of that name already there brings the panel's own
// question, which they confirm.
std::vector<std::string> saveIn(PanelState& p, const PanelAnswer& a) {
  std::error_code ec;
  if (!std::filesystem::is_directory(a.folder, ec))
    fail("the person cannot pick the folder " + a.folder + " in a save panel: it is not there");
  std::string name = a.name.empty() ? p.name : a.name;
  if (name.empty()) fail("the save panel's name field is empty, so it cannot be confirmed");
  if (!a.name.empty()) world().log("the person types in the save panel: " + a.name);
  std::string path = (std::filesystem::path(a.folder) / name).string();
  if (std::filesystem::exists(path, ec))
    world().log("save panel asks to replace " + name + ": yes");
  return {path};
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
    PanelAnswer a = answers().front();
    answers().pop_front();
    if (a.kind == PanelAnswer::save && p.open) fail("an open panel is answered with paths");
    if (a.kind == PanelAnswer::choose && !p.open)
      fail("a save panel is answered with a folder and its name field, not with paths");
    if (a.kind == PanelAnswer::choose) answer = a.paths;
    if (a.kind == PanelAnswer::save) answer = saveIn(p, a);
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
  world().provide("choose in panel", [](const std::string& paths) {
    answers().push_back({PanelAnswer::choose, lines(paths), "", ""});
  });
  world().provide("save in panel", [](const std::string& arg) {
    auto l = lines(arg);
    answers().push_back({PanelAnswer::save, {}, l.at(0), l.size() > 1 ? l[1] : ""});
  });
  world().provide("cancel panel", [](const std::string&) { answers().push_back({}); });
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
