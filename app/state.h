// Everything that outlives a single callback: one record for the whole run, touched on the main
// thread only, so nothing is locked.
#pragma once

#include "bridge/bridge.h"

#include <set>
#include <string>
#include <unordered_map>
#include <vector>

using bridge::Block;
using bridge::NSInteger;
using bridge::NSUInteger;

// Services are matched as the platform matches them, by isEqual: and hash: a browser may report a
// service's removal with another object, equal to the one it reported found.
struct ServiceHash {
  size_t operator()(id service) const;
};
struct ServiceEqual {
  bool operator()(id a, id b) const;
};

struct AppState {
  std::string serverURL;           // the current address string; empty = none chosen
  std::string macUpdateVersion;    // an app update the updater found; empty = none
  std::string serverUpdateVersion; // a server update the probe reported; empty = none
  bool opened = false;             // the main interface is open; never goes back
  bool probeInFlight = false;      // one probe script call is outstanding
  unsigned probeCall = 0;          // the number of the outstanding call; given up: a new number
  int probeWaits = 0;              // ticks that found the outstanding call unanswered
  unsigned webViews = 0;           // web views made so far; the current one is the last

  id browser = nullptr;        // the service browser while discovery runs (owned)
  id discoveryCombo = nullptr; // the connect dialog's combo box while discovery runs
  std::unordered_map<id, std::string, ServiceHash, ServiceEqual>
      services;                                // retained services -> their address string
  std::unordered_map<std::string, int> listed; // address string -> how many services list it
  bool localNetworkRefused = false; // this use of the connect dialog found the local network off
  bool dialogSaysRefused = false;   // the connect dialog on screen says so

  // Reports of failed loads, waiting to be shown once the system has told why.
  std::vector<std::string> failureReports;

  // Downloads the person gave a place to, until they end: each is written under a fresh name in
  // the chosen folder and moved over the chosen file only once it is whole.
  struct Saving {
    std::string partial, chosen; // paths
    NSInteger number = 0;        // names it to its progress's cancellation handler
    bool taken = false;          // another download has since landed on the chosen name
  };
  std::unordered_map<id, Saving> downloads; // retained download -> where it goes
  NSInteger downloadsFollowed = 0;          // downloads given a place so far
  bool abandoning = false;                  // the person chose to stop every download and leave
  bool terminationWaits = false;            // the application waits for the last download to stop

  // The question about the server's certificate: whether it is on screen, the challenges that
  // came meanwhile and wait for its answer, and the certificates refused since the server was
  // last opened (their fingerprints), which are refused again without asking.
  struct WaitingChallenge {
    id challenge;  // retained
    Block handler; // copied
  };
  bool trustAsking = false;
  std::vector<WaitingChallenge> trustWaiting;
  std::set<std::string> refusedCertificates;

  id app = nullptr;
  id window = nullptr;   // owned, never released
  id webView = nullptr;  // owned until replaced
  id delegate = nullptr; // owned, never released
  id defaults = nullptr;
  id updaterController = nullptr; // owned, never released
  id updater = nullptr;
  id updateButton = nullptr;
  id autoUpdateItem = nullptr;
};

extern AppState state;

// Boolean preferences in the standard user defaults.
void remember(const std::string& key, bool value);
bool flag(const std::string& key);
