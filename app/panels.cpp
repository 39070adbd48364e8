// Downloads, file panels and the page's alerts.
#include "app/handlers.h"

void adoptDownload(id) {}
void destination(id, Block) {}
void openFiles(id, Block) {}
void pageAlert(id, Block) {}
void pageConfirm(id, Block) {}
void loadFailed(id) {}
