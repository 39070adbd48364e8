// A server the program already knows, and a person following links on its pages.
#pragma once

#include "standin/foundation/world.h"
#include "standin/webkit/scripted.h"

#include <string>

namespace scenarios {

inline const char* const server = "https://nas.example.org";

inline void openServer(standin::World& w) {
  w.preset("AskedAutomaticUpdates", true);
  w.preset("InstallationURL", std::string(server));
}

// The person follows a link to this page of the server.
inline void follow(standin::World& w, const std::string& page) {
  standin::web::Navigation n;
  n.url = std::string(server) + "/" + page;
  standin::web::navigate(w, n);
}

} // namespace scenarios
