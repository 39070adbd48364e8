// The updater's reading of an appcast, apart from the network so that it can be checked alone.
#pragma once

#include "standin/foundation/live.h"

#include <string>

namespace standin::platform {

// Orders two versions as the updater framework does: negative when `a` is older than `b`, zero
// when they are the same, positive when `a` is newer.
int compareVersions(const std::string& a, const std::string& b);

// The newest item of the appcast `xml` newer than `current`; an error when the text is not an
// appcast.
Live::FeedAnswer readAppcast(const std::string& xml, const std::string& current);

} // namespace standin::platform
