// Scripts the program runs in the page: content worlds and callAsyncJavaScript. The stand-in runs
// no JavaScript; the scripted world says what each call answers, in the kinds WebKit delivers: a
// dictionary for an object, NSNull for null, nil for undefined, nil and an error for a script that
// threw or was rejected. A call can be held back until the world lets it complete.
#include "standin/foundation/error.h"
#include "standin/foundation/live.h"
#include "standin/foundation/strings.h"
#include "standin/foundation/world.h"
#include "standin/webkit/webkit.h"

#include <deque>
#include <memory>

namespace standin {
namespace {

struct WorldState : Object {
  std::string name;
};

id contentWorld(const char* name) {
  static std::map<std::string, id> worlds;
  id& w = worlds[name];
  if (!w) {
    w = bridge::sendClass("WKContentWorld", "new");
    stateOf<WorldState>(w).name = name;
  }
  return w;
}

id defaultClientWorld(id, SEL) {
  return contentWorld("defaultClient");
}
id pageWorld(id, SEL) {
  return contentWorld("page");
}

// A pending call: the completion and what it will be answered with.
struct Call {
  std::string world, api;
  KeptBlock completion;
};

std::deque<std::string>& answers() {
  static auto* a = new std::deque<std::string>;
  return *a;
}
std::vector<std::shared_ptr<Call>>& held() {
  static auto* h = new std::vector<std::shared_ptr<Call>>;
  return *h;
}

// A small reader of the flat JSON objects the scripted world writes: strings, numbers, booleans
// and null as members.
id parseObject(const std::string& json) {
  id dict = autoreleaseObject(bridge::sendClass("NSMutableDictionary", "new"));
  size_t i = 0;
  auto skip = [&] {
    while (i < json.size() && (json[i] == ' ' || json[i] == ',' || json[i] == '{'))
      i++;
  };
  auto readString = [&] {
    std::string s;
    for (i++; i < json.size() && json[i] != '"'; i++) {
      if (json[i] == '\\' && i + 1 < json.size()) i++;
      s += json[i];
    }
    i++;
    return s;
  };
  for (skip(); i < json.size() && json[i] == '"'; skip()) {
    std::string key = readString();
    while (i < json.size() && (json[i] == ':' || json[i] == ' '))
      i++;
    id value;
    if (json[i] == '"') {
      value = makeString(readString());
    } else {
      size_t end = json.find_first_of(",}", i);
      std::string word = json.substr(i, end - i);
      i = end;
      if (word == "true" || word == "false")
        value = bridge::sendClass("NSNumber",
                                  "numberWithBool:", static_cast<BOOL>(word == "true" ? YES : NO));
      else if (word == "null")
        value = bridge::sendClass("NSNull", "null");
      else
        value = bridge::sendClass("NSNumber", "numberWithDouble:", std::stod(word));
    }
    bridge::send<void>(dict, "setObject:forKey:", value, makeString(key));
  }
  return dict;
}

void complete(Call& call, const std::string& answer) {
  world().log("page script answers " + answer);
  Block b = call.completion.get();
  if (answer == "undefined")
    bridge::callBlock(b, static_cast<id>(nullptr), static_cast<id>(nullptr));
  else if (answer == "null")
    bridge::callBlock(b, bridge::sendClass("NSNull", "null"), static_cast<id>(nullptr));
  else if (answer.rfind("error", 0) == 0)
    bridge::callBlock(b, static_cast<id>(nullptr),
                      makeScriptError(wkerror::javaScriptExceptionOccurred));
  else
    bridge::callBlock(b, parseObject(answer), static_cast<id>(nullptr));
}

} // namespace

std::string contentWorldName(id world) {
  return stateOf<WorldState>(world).name;
}

void callAsyncJavaScript(id self, SEL, id source, id arguments, id frame, id inWorld,
                         Block completion) {
  requireMainThread("-[WKWebView callAsyncJavaScript:...]");
  if (!source || !inWorld)
    fail("-[WKWebView callAsyncJavaScript:...]: nil script or content world");
  if (Live* l = live()) {
    if (frame) fail("the live web view runs page scripts in the main frame only");
    std::vector<std::pair<std::string, id>> named;
    if (arguments) named = dictionaryEntries(arguments);
    std::string worldName = stateOf<WorldState>(inWorld).name;
    world().log(nameOf(self) + " runs a page script in the " + worldName + " world");
    auto kept = std::make_shared<KeptBlock>(completion);
    l->callAsync(self, textOf(source), named, worldName == "page" ? "" : worldName,
                 [kept](id result, id error) { bridge::callBlock(kept->get(), result, error); });
    return;
  }
  auto call = std::make_shared<Call>();
  call->world = stateOf<WorldState>(inWorld).name;
  if (arguments)
    call->api = bridge::text(bridge::send(arguments, "objectForKey:", makeString("api")));
  world().log(nameOf(self) + " runs a page script in the " + call->world + " world" +
              (frame ? " in a frame" : "") + ", api " + call->api);
  call->completion = KeptBlock(completion);
  std::string answer = "null";
  if (!answers().empty()) {
    answer = answers().front();
    answers().pop_front();
  }
  if (answer == "hold") {
    held().push_back(call);
    return;
  }
  // WebKit answers later, from the run loop, never inside the call.
  schedule(now(), CommonModes, [call, answer] { complete(*call, answer); });
}

namespace {

__attribute__((constructor)) void registerScripting() {
  ClassDef("WKContentWorld", "NSObject", [] { return new WorldState; })
      .classMethod("defaultClientWorld", defaultClientWorld)
      .classMethod("pageWorld", pageWorld)
      .done();
  // The next page script call answers this: a flat JSON object, "null", "undefined", "error",
  // or "hold" to keep it pending until "page script completes".
  world().provide("page script answers", [](const std::string& a) { answers().push_back(a); });
  world().provide("page script completes", [](const std::string& a) {
    if (held().empty()) fail("no page script call is pending");
    auto call = held().front();
    held().erase(held().begin());
    complete(*call, a);
  });
}

} // namespace
} // namespace standin
