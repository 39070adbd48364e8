// What the web view may load: the chosen server only.
#include "app/handlers.h"

void decide(id, id, Block) {}
void respond(id, id, Block) {}
