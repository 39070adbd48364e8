// The session probe: who is signed in, and which server update waits.
#include "app/handlers.h"

void probe() {}
