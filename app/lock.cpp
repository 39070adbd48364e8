// The lock at launch and the Touch ID settings.
#include "app/handlers.h"

void authenticate(const std::string&, const char*, const char*, NSInteger) {}
void locked() {}
void touchSettings() {}
void enableTouch() {}
void keepTouch() {}
