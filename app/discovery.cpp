// Servers announced on the local network, listed while the connect dialog is open.
#include "app/handlers.h"

void startDiscovery(id) {}
void stopDiscovery() {}
void foundService(id, id, BOOL) {}
void removedService(id, id, BOOL) {}
void resolvedService(id) {}
