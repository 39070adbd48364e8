// The web view that shows the server's interface.
#include "app/handlers.h"

void makeWeb() {}
