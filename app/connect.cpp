// Choosing the server and opening it.
#include "app/handlers.h"

void chooseAddress() {}
void openServer() {}
void showServer() {}
