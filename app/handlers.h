// The program's actions, one function each, named for what they do. The delegate class routes the
// platform's callbacks to them; above each, the callback or caller that runs it.
#pragma once

#include "app/state.h"

// Window, menus and launch.

// applicationDidFinishLaunching:
void launch();

// Choosing and opening the server.

// chooseServer: (menu)
void chooseAddress();
// reloadServer: (menu); chooseAddress and showServer
void openServer();
// unlocked: (the lock let the person in); launch, when the lock is off
void showServer();

// Servers announced on the local network.

// chooseAddress, while its dialog is open
void startDiscovery(id combo);
void stopDiscovery();
// netServiceBrowser:didFindService:moreComing:
void foundService(id browser, id service, BOOL moreComing);
// netServiceBrowser:didRemoveService:moreComing:
void removedService(id browser, id service, BOOL moreComing);
// netServiceDidResolveAddress:
void resolvedService(id service);
// netServiceBrowser:didNotSearch:
void notSearched(id browser, id errors);

// Local network privacy.

// The connect dialog's line when the system keeps the program off the local network.
extern const char* const localNetworkOff;
// notSearched, when local network access is denied: the connect dialog says so
void showLocalNetworkOff();
// the connect dialog's "Открыть настройки…"
void openPrivacySettings();
// loadFailed: reports a failed load, saying so when local network access is what failed it
void reportLoadFailure(const std::string& description);
// reportFailure: (performed once the system has answered)
void reportFailure();

// The web view and what it asks of its delegates.

// showServer and chooseAddress, for a view of its own per server
void makeWeb();
// webView:decidePolicyForNavigationAction:decisionHandler:
void decide(id webView, id action, Block handler);
// webView:createWebViewWithConfiguration:forNavigationAction:windowFeatures:
id openWindow(id webView, id action);
// webView:decidePolicyForNavigationResponse:decisionHandler:
void respond(id webView, id response, Block handler);
// webView:navigationAction:didBecomeDownload: and webView:navigationResponse:didBecomeDownload:
void adoptDownload(id download);
// download:decideDestinationUsingResponse:suggestedFilename:completionHandler:
void destination(id download, id suggestedName, Block handler);
// downloadDidFinish:
void downloadFinished(id download);
// download:didFailWithError:resumeData:
void downloadFailed(id download, id error);
// cancelDownload: (the person cancelled a download's published progress, in Finder), with the
// download's number
void cancelDownload(id number);
// windowShouldClose: (the main window's close button; closing it ends the app)
BOOL shouldClose(id window);
// applicationShouldTerminate: (Command-Q, the lock's "Выйти", the main window closed, logging out)
NSUInteger shouldTerminate();
// webView:runOpenPanelWithParameters:initiatedByFrame:completionHandler:
void openFiles(id parameters, Block handler);
// webView:runJavaScriptAlertPanelWithMessage:initiatedByFrame:completionHandler:
void pageAlert(id message, Block handler);
// webView:runJavaScriptConfirmPanelWithMessage:initiatedByFrame:completionHandler:
void pageConfirm(id message, Block handler);
// webView:didFailProvisionalNavigation:withError:
void loadFailed(id error);

// The server's own certificate.

// webView:didReceiveAuthenticationChallenge:completionHandler: and
// download:didReceiveAuthenticationChallenge:completionHandler:
void challenged(id challenge, Block handler);

// The session probe.

// probe: (the 15-second timer)
void probe();

// Updates of the app and of the server.

// whatever changes a version it shows
void updateBadge();
// showReleases: (the title-bar badge)
void showReleases();
// checkMac: (menu); showReleases
void checkMac();
// validateMenuItem: (AppKit, before a menu shows and before a key equivalent fires)
BOOL itemEnabled(id item);
// updater:didFindValidUpdate:
void foundMacUpdate(id item);
// updaterDidNotFindUpdate:
void noMacUpdate();
// launch and whatever changes the updater's setting
void refreshPref();
// launch, until asked once; toggleAuto
void offerAuto();
// autoUpdates: (menu)
void toggleAuto();

// The app lock.

// locked and touchSettings: performs `success` or `failure` on the main thread when answered
void authenticate(const std::string& reason, const char* success, const char* failure,
                  NSInteger policy);
// whether this Mac can take Touch ID now; the probe's offer and touchSettings
bool biometricsAvailable();
// denied: (the lock refused); launch, when the lock is on
void locked();
// accessSettings: (menu) and firstTouch: (the probe's offer after the first sign-in)
void touchSettings();
// enableTouch:
void enableTouch();
// keepTouch:
void keepTouch();
