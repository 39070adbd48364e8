// The title-bar badge, the releases dialog and the updater's callbacks.
#include "app/handlers.h"

void updateBadge() {}
void showReleases() {}
void checkMac() {}
void foundMacUpdate(id) {}
void noMacUpdate() {}
