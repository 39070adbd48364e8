// Scenarios: what the person, the network and the updater do while the real program runs, and what
// must hold afterwards. A scenario with several launches runs the program that many times with the
// same stored preferences; `launch` says which run this is.
#pragma once

#include "standin/foundation/world.h"

#include <map>
#include <string>

namespace scenarios {

using Play = void (*)(standin::World& w, int launch);

struct Entry {
  Play play;
  int launches;
};

std::map<std::string, Entry>& registry();

struct Register {
  Register(const char* name, int launches, Play play) { registry()[name] = {play, launches}; }
};

} // namespace scenarios

#define SCENARIO_N(name, launches)                                                                 \
  static void name(standin::World& w, int launch);                                                 \
  static ::scenarios::Register register_##name(#name, launches, name);                             \
  static void name([[maybe_unused]] standin::World& w, [[maybe_unused]] int launch)

#define SCENARIO(name) SCENARIO_N(name, 1)
