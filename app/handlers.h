// The program's actions, one function each, named for what they do. The delegate class routes the
// platform's callbacks to them.
#pragma once

#include "app/state.h"

// Window, menus and launch.
void launch();

// Choosing and opening the server.
void chooseAddress();
void openServer();
void showServer();

// Servers announced on the local network.
void startDiscovery(id combo);
void stopDiscovery();
void foundService(id browser, id service, BOOL moreComing);
void removedService(id browser, id service, BOOL moreComing);
void resolvedService(id service);

// The web view and what it asks of its delegates.
void makeWeb();
void decide(id webView, id action, Block handler);
id openWindow(id webView, id action);
void respond(id webView, id response, Block handler);
void adoptDownload(id download);
void destination(id suggestedName, Block handler);
void openFiles(id parameters, Block handler);
void pageAlert(id message, Block handler);
void pageConfirm(id message, Block handler);
void loadFailed(id error);

// The session probe.
void probe();

// Updates of the app and of the server.
void updateBadge();
void showReleases();
void checkMac();
void foundMacUpdate(id item);
void noMacUpdate();
void refreshPref();
void offerAuto();
void toggleAuto();

// The app lock.
void authenticate(const std::string& reason, const char* success, const char* failure,
                  NSInteger policy);
void locked();
void touchSettings();
void enableTouch();
void keepTouch();
