#include "scenario.h"

namespace scenarios {

std::map<std::string, Entry>& registry() {
  static std::map<std::string, Entry> r;
  return r;
}

} // namespace scenarios

// The scenario runner lists the scenarios, one "name launches" per line.
extern "C" const char* tesseraScenarioList() {
  static std::string list;
  list.clear();
  for (auto& [name, e] : scenarios::registry())
    list += name + " " + std::to_string(e.launches) + "\n";
  return list.c_str();
}

// The scripted world plays a scenario before the program's start-up goes on.
extern "C" bool tesseraPlayScenario(const char* name, int launch) {
  auto it = scenarios::registry().find(name);
  if (it == scenarios::registry().end()) return false;
  it->second.play(standin::world(), launch);
  return true;
}
