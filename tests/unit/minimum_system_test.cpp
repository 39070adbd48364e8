// The bundle's lowest macOS must have every API the program uses: a system older than the newest
// of them would stop the program with an unrecognized selector the first time it sends it. Every
// name the program writes is listed with its release, so a new one is looked up before it ships.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>
#include <vector>

namespace minimum_system_test {

namespace fs = std::filesystem;

namespace {

using Version = std::tuple<int, int, int>;

std::string read(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string printed(const Version& v) {
  return std::to_string(std::get<0>(v)) + "." + std::to_string(std::get<1>(v)) + "." +
         std::to_string(std::get<2>(v));
}

// Every name the program sends or implements for the platform, found where it is written as a
// literal: the selector of send, yes and sendClass, the class of sendClass, makeObj, isKind and
// objc_getClass, sel_registerName's selector, the delegate's methods, menu item actions, and
// exported constants, and the C functions looked up by name (cFunction). A name built at run time
// escapes this; the program writes none.
std::set<std::string> namesUsed(const std::string& source) {
  static const std::map<std::string, std::vector<int>> literalArguments = {
      {"send", {1}},     {"yes", {1}},           {"sendClass", {0, 1}},     {"makeObj", {0}},
      {"isKind", {1}},   {"objc_getClass", {0}}, {"sel_registerName", {0}}, {"method", {0}},
      {"constant", {0}}, {"item", {2}},          {"function", {0}},         {"cFunction", {0}},
  };
  std::string code = std::regex_replace(source, std::regex("//[^\n]*"), "");
  std::set<std::string> names;
  const std::regex call(R"(\b([A-Za-z_]+)\s*(?:<[^()]*?>)?\s*\()");
  for (auto it = std::sregex_iterator(code.begin(), code.end(), call); it != std::sregex_iterator();
       ++it) {
    auto wanted = literalArguments.find((*it)[1]);
    if (wanted == literalArguments.end()) continue;
    std::vector<std::string> args(1);
    int depth = 0;
    for (std::size_t i = it->position() + it->length(); i < code.size(); ++i) {
      char c = code[i];
      if (c == '"') {
        std::size_t end = i + 1;
        while (end < code.size() && code[end] != '"')
          end += code[end] == '\\' ? 2 : 1;
        args.back() += code.substr(i, end - i + 1);
        i = end;
      } else if ((c == ')' || c == ']' || c == '}') && depth == 0) {
        break;
      } else if (c == ',' && depth == 0) {
        args.emplace_back();
      } else {
        depth += (c == '(' || c == '[' || c == '{') - (c == ')' || c == ']' || c == '}');
        args.back() += c;
      }
    }
    for (int k : wanted->second) {
      if (k >= static_cast<int>(args.size())) continue;
      std::smatch literal;
      if (std::regex_match(args[k], literal, std::regex(R"re(\s*"([^"\\]*)"\s*)re")))
        names.insert(literal[1]);
    }
  }
  return names;
}

// The newest APIs the program uses, with the macOS release that brought each, as Apple's
// documentation gives it.
struct Api {
  const char* name; // as the program's source writes it
  Version since;
};
const Api newest[] = {
    {"shouldPerformDownload", {11, 3, 0}},                         // WKNavigationAction
    {"webView:navigationAction:didBecomeDownload:", {11, 3, 0}},   // WKNavigationDelegate
    {"webView:navigationResponse:didBecomeDownload:", {11, 3, 0}}, // WKNavigationDelegate
    {"download:decideDestinationUsingResponse:suggestedFilename:completionHandler:",
     {11, 3, 0}},                                          // WKDownloadDelegate
    {"downloadDidFinish:", {11, 3, 0}},                    // WKDownloadDelegate
    {"progress", {11, 3, 0}},                              // WKDownload (NSProgressReporting)
    {"cancel:", {11, 3, 0}},                               // WKDownload
    {"setFileURL:", {10, 13, 0}},                          // NSProgress
    {"setFileOperationKind:", {10, 13, 0}},                // NSProgress
    {"download:didFailWithError:resumeData:", {11, 3, 0}}, // WKDownloadDelegate
    {"callAsyncJavaScript:arguments:inFrame:inContentWorld:completionHandler:",
     {11, 0, 0}},                              // WKWebView
    {"WKContentWorld", {11, 0, 0}},            // WebKit
    {"defaultClientWorld", {11, 0, 0}},        // WKContentWorld
    {"valueForHTTPHeaderField:", {10, 15, 0}}, // NSHTTPURLResponse
    {"download:didReceiveAuthenticationChallenge:completionHandler:",
     {11, 3, 0}},                                  // WKDownloadDelegate
    {"SecTrustEvaluateWithError", {10, 14, 0}},    // Security (C function)
    {"SecTrustGetCertificateAtIndex", {10, 7, 0}}, // Security (C function; deprecated in 12.0
                                                   // for SecTrustCopyCertificateChain, which
                                                   // 11 lacks)
    {"SecCertificateCopyData", {10, 6, 0}},        // Security (C function)
    {"SecTrustGetCertificateCount", {10, 0, 0}},   // Security (C function)
    {"credentialForTrust:", {10, 6, 0}},           // NSURLCredential
    {"serverTrust", {10, 6, 0}},                   // NSURLProtectionSpace
    {"NSURLAuthenticationMethodServerTrust", {10, 6, 0}}, // Foundation
    {"allowsDirectories", {10, 13, 4}},                   // WKOpenPanelParameters
    {"buttonWithTitle:target:action:", {10, 12, 0}},      // NSButton
    {"allowsMultipleSelection", {10, 12, 0}},             // WKOpenPanelParameters
    {"webView:runOpenPanelWithParameters:initiatedByFrame:completionHandler:",
     {10, 12, 0}}, // WKUIDelegate
};

// The rest of the system's names the program uses: each was there in macOS 10.15, the last
// release before 11, by Apple's documentation (most long before; WebKit's, the title-bar
// accessory and LocalAuthentication's since 10.10).
const char* const before11[] = {
    "LAContext",
    "NSAlert",
    "NSApplication",
    "NSAutoreleasePool",
    "NSBundle",
    "NSButton",
    "NSComboBox",
    "NSData",
    "NSDictionary",
    "NSDistributedNotificationCenter",
    "NSError",
    "NSHTTPURLResponse",
    "NSMenu",
    "NSMenuItem",
    "NSNetService",
    "NSNetServiceBrowser",
    "NSNumber",
    "NSOpenPanel",
    "NSProgressFileOperationKindDownloading",
    "NSProgressKindFile",
    "NSRunLoop",
    "NSRunLoopCommonModes",
    "NSSavePanel",
    "NSString",
    "NSTimer",
    "NSTitlebarAccessoryViewController",
    "NSURL",
    "NSURLCredential",
    "NSURLRequest",
    "NSUserDefaults",
    "NSWindow",
    "NSWorkspace",
    "TXTRecordData",
    "URL",
    "URLWithString:",
    "URLs",
    "WKUserScript",
    "WKWebView",
    "WKWebViewConfiguration",
    "abortModal",
    "absoluteString",
    "action",
    "activateIgnoringOtherApps:",
    "addButtonWithTitle:",
    "addItem:",
    "addItemWithObjectValue:",
    "addTitlebarAccessoryViewController:",
    "addUserScript:",
    "alloc",
    "applicationDidFinishLaunching:",
    "applicationShouldTerminate:",
    "applicationShouldTerminateAfterLastWindowClosed:",
    "autorelease",
    "boolForKey:",
    "authenticationMethod",
    "bundlePath",
    "bytes",
    "canEvaluatePolicy:error:",
    "canShowMIMEType",
    "center",
    "characterAtIndex:",
    "code",
    "copy:",
    "cut:",
    "defaultCenter",
    "dictionaryFromTXTRecordData:",
    "dictionaryWithObject:forKey:",
    "domain",
    "drain",
    "errorWithDomain:code:userInfo:",
    "evaluatePolicy:localizedReason:reply:",
    "fileURLWithPath:",
    "hash",
    "host",
    "hostName",
    "initWithContentRect:styleMask:backing:defer:",
    "initWithData:encoding:",
    "initWithFrame:",
    "initWithFrame:configuration:",
    "initWithSource:injectionTime:forMainFrameOnly:",
    "initWithTitle:",
    "initWithTitle:action:keyEquivalent:",
    "integerValue",
    "isEqual:",
    "isEqualToString:",
    "isKindOfClass:",
    "lastPathComponent",
    "length",
    "loadRequest:",
    "localizedDescription",
    "mainBundle",
    "mainRunLoop",
    "makeKeyAndOrderFront:",
    "navigationType",
    "netServiceBrowser:didFindService:moreComing:",
    "netServiceBrowser:didNotSearch:",
    "netServiceBrowser:didRemoveService:moreComing:",
    "netServiceDidResolveAddress:",
    "new",
    "numberWithInteger:",
    "objectForKey:",
    "openPanel",
    "openURL:",
    "paste:",
    "path",
    "performSelector:withObject:afterDelay:",
    "performSelectorOnMainThread:withObject:waitUntilDone:",
    "port",
    "postNotificationName:object:",
    "protectionSpace",
    "publish",
    "release",
    "removeItemWithObjectValue:",
    "replyToApplicationShouldTerminate:",
    "request",
    "requestWithURL:",
    "resolveWithTimeout:",
    "response",
    "retain",
    "run",
    "runModal",
    "savePanel",
    "scheduleInRunLoop:forMode:",
    "scheduledTimerWithTimeInterval:target:selector:userInfo:repeats:",
    "searchForServicesOfType:inDomain:",
    "selectAll:",
    "setAccessoryView:",
    "setActivationPolicy:",
    "setAllowsMultipleSelection:",
    "setBool:forKey:",
    "setCanChooseDirectories:",
    "setCancellable:",
    "setCancellationHandler:",
    "setContentView:",
    "setDelegate:",
    "setHidden:",
    "setInformativeText:",
    "setInitialFirstResponder:",
    "setKeyEquivalent:",
    "setKind:",
    "setLayoutAttribute:",
    "setMainMenu:",
    "setMessageText:",
    "setNameFieldStringValue:",
    "setNavigationDelegate:",
    "setObject:forKey:",
    "setPlaceholderString:",
    "setReleasedWhenClosed:",
    "setState:",
    "setStringValue:",
    "setSubmenu:",
    "setTarget:",
    "setTitle:",
    "setUIDelegate:",
    "setView:",
    "sharedApplication",
    "sharedWorkspace",
    "sizeToFit",
    "standardUserDefaults",
    "stop",
    "stopLoading",
    "stringForKey:",
    "stringValue",
    "targetFrame",
    "terminate:",
    "unpublish",
    "userContentController",
    "validateMenuItem:",
    "webView:createWebViewWithConfiguration:forNavigationAction:windowFeatures:",
    "webView:decidePolicyForNavigationAction:decisionHandler:",
    "webView:decidePolicyForNavigationResponse:decisionHandler:",
    "webView:didReceiveAuthenticationChallenge:completionHandler:",
    "webView:didFailProvisionalNavigation:withError:",
    "webView:runJavaScriptAlertPanelWithMessage:initiatedByFrame:completionHandler:",
    "webView:runJavaScriptConfirmPanelWithMessage:initiatedByFrame:completionHandler:",
    "window",
    "windowShouldClose:",
};

// C functions and data looked up by name, absent (nil) where the running system predates them, so
// the program answers as before there: listed with the release that brought each, which need not
// be within the bundle's lowest system.
const Api lookedUp[] = {
    {"nw_endpoint_create_host", {10, 14, 0}},
    {"nw_parameters_create_secure_tcp", {10, 14, 0}},
    {"_nw_parameters_configure_protocol_disable", {10, 14, 0}},
    {"_nw_parameters_configure_protocol_default_configuration", {10, 14, 0}},
    {"nw_connection_create", {10, 14, 0}},
    {"nw_connection_set_queue", {10, 14, 0}},
    {"_dispatch_main_q", {10, 6, 0}}, // dispatch_get_main_queue()
    {"nw_connection_set_state_changed_handler", {10, 14, 0}},
    {"nw_connection_start", {10, 14, 0}},
    {"nw_connection_copy_current_path", {10, 14, 0}},
    {"nw_path_get_unsatisfied_reason", {11, 0, 0}},
    {"nw_connection_cancel", {10, 14, 0}},
    {"nw_release", {10, 14, 0}},
};

// Names of the updater framework the bundle carries: its own release, not the system's, decides.
const char* const bundled[] = {
    "SPUStandardUpdaterController",
    "initWithStartingUpdater:updaterDelegate:userDriverDelegate:",
    "updater",
    "startUpdater",
    "checkForUpdates:",
    "canCheckForUpdates",
    "automaticallyDownloadsUpdates",
    "setAutomaticallyDownloadsUpdates:",
    "displayVersionString",
    "updater:didFindValidUpdate:",
    "updaterDidNotFindUpdate:",
};

TEST(MinimumSystem, CoversEveryAPIThatIsUsed) {
  const fs::path root = TESSERA_SOURCE_DIR;
  std::set<std::string> used;
  for (auto& entry : fs::directory_iterator(root / "app"))
    if (entry.path().extension() == ".cpp") used.merge(namesUsed(read(entry.path())));
  ASSERT_GT(used.size(), 100u); // the sources were found and read

  std::map<std::string, Version> known;
  for (const Api& api : newest)
    known[api.name] = api.since;
  for (const char* name : before11)
    EXPECT_TRUE(known.emplace(name, Version{10, 15, 0}).second) << name << " is listed twice";
  for (const char* name : bundled)
    EXPECT_TRUE(known.emplace(name, Version{0, 0, 0}).second) << name << " is listed twice";
  for (const Api& api : lookedUp)
    EXPECT_TRUE(known.emplace(api.name, Version{0, 0, 0}).second) << api.name << " is listed twice";

  Version needed{0, 0, 0};
  for (const std::string& name : used) {
    // A name nobody has looked up may be newer than the lowest system the bundle admits.
    auto it = known.find(name);
    EXPECT_TRUE(it != known.end()) << name
                                   << " is used but not listed: add it with the macOS release that "
                                      "brought it, as Apple's documentation gives it";
    if (it != known.end()) needed = std::max(needed, it->second);
  }
  for (const auto& [name, since] : known)
    // A row for a name the program no longer uses would hide what it does use.
    EXPECT_TRUE(used.contains(name)) << name << " is not used; take it out of the table";

  std::smatch m;
  // The Info.plist as the build writes it: its minimum is a build setting.
  std::string plist = read(TESSERA_INFO_PLIST);
  ASSERT_TRUE(std::regex_search(
      plist, m,
      std::regex(
          R"(<key>LSMinimumSystemVersion</key>\s*<string>(\d+)\.(\d+)(?:\.(\d+))?</string>)")))
      << "no LSMinimumSystemVersion in the Info.plist";
  Version minimum{std::stoi(m[1]), std::stoi(m[2]), m[3].matched ? std::stoi(m[3]) : 0};
  EXPECT_GE(minimum, needed) << "LSMinimumSystemVersion " << printed(minimum)
                             << " admits systems without APIs of " << printed(needed);
}

} // namespace

} // namespace minimum_system_test
