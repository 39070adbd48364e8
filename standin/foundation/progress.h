// NSProgress of the stand-in: units, the fraction, cancellation, and publishing a progress for
// other processes (Finder, the Dock) to show.
#pragma once

#include "standin/foundation/object.h"

#include <cstdint>
#include <string>
#include <vector>

namespace standin {

// What another process sees of a published progress.
struct ProgressView {
  id progress = nullptr;
  std::string file; // the path of its file URL; empty without one
  int64_t total = 0, completed = 0;
  bool cancellable = false, cancelled = false;
};

// Progresses published now, in the order they were published.
std::vector<ProgressView> publishedProgresses();
ProgressView viewOf(id progress);
// What Finder's cancel button does: cancels the published progress, on the main thread, as a
// message from another process arrives. Fails when the progress is not published or has no
// cancel (not cancellable).
void cancelPublished(id progress);

} // namespace standin
