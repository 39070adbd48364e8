// The names the program gives itself: the action selectors of its delegate class and the keys of
// its preferences. Each is written once, here: a misspelt name then fails to compile, where a
// misspelt string would only be a message nobody answers or a preference nobody reads.
#pragma once

// Action selectors of the delegate class. Start-up registers them; menu items, the title-bar
// button, the probe timer and delayed or cross-thread performs send them. Each takes the sender,
// which is not read.
namespace selectors {
inline constexpr const char* chooseServer = "chooseServer:";
inline constexpr const char* reloadServer = "reloadServer:";
inline constexpr const char* autoUpdates = "autoUpdates:";
inline constexpr const char* checkMac = "checkMac:";
inline constexpr const char* showReleases = "showReleases:";
inline constexpr const char* probe = "probe:";
inline constexpr const char* firstTouch = "firstTouch:";
inline constexpr const char* accessSettings = "accessSettings:";
inline constexpr const char* unlocked = "unlocked:";
inline constexpr const char* denied = "denied:";
inline constexpr const char* enableTouch = "enableTouch:";
inline constexpr const char* keepTouch = "keepTouch:";
// Takes the number (an NSNumber) of the download whose progress was cancelled.
inline constexpr const char* cancelDownload = "cancelDownload:";
// A failed load's report that waited for the system's answer about the server's path.
inline constexpr const char* reportFailure = "reportFailure:";
} // namespace selectors

// Keys of the preferences in the standard user defaults. Stored values outlive the program, so a
// key, once shipped, never changes.
namespace keys {
inline constexpr const char* installationURL = "InstallationURL";
inline constexpr const char* protectApplication = "ProtectApplication";
inline constexpr const char* askedAutomaticUpdates = "AskedAutomaticUpdates";
// Followed by the server address byte for byte: one key per address.
inline constexpr const char* touchIDOffered = "TouchIDOffered:";
// Followed by the server address byte for byte: the SHA-256 of the certificate the person trusted
// for that address, 64 lowercase hex digits.
inline constexpr const char* trustedCertificate = "TrustedCertificate:";
} // namespace keys
