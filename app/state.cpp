#include "app/state.h"

using namespace bridge;

AppState state; // its services map is made before main runs

void remember(const std::string& key, bool value) {
  send<void>(state.defaults, "setBool:forKey:", static_cast<BOOL>(value ? YES : NO), str(key));
}

bool flag(const std::string& key) {
  return yes(state.defaults, "boolForKey:", str(key));
}
