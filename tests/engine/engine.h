// A WebKitGTK web view set up the way the program sets up its web view, and the demo server it
// talks to, for tests of the page scripts in a real engine.
#pragma once

#include <string>
#include <vector>

// What the demo server saw, one line of its request log.
struct Request {
  std::string method, path, session, cacheControl, pragma, ifNoneMatch, ifModifiedSince;
  int status = 0;
};

// The answer of a script call: "null", the value as JSON, or "error" with the message.
struct Outcome {
  std::string value;
  std::string error;
  int errorCode = 0;
};

// Starts the demo server and the engine once for the whole run.
void startEngine(const char* serverScript, const char* python);
void stopEngine();

// The server's address, like "https://127.0.0.1:40123".
const std::string& server();

// Loads a path of the server and waits until it has finished loading; false on a load failure.
bool load(const std::string& path);
bool reload();

// Runs a script expression in the page's own world and answers its value as JSON.
std::string inPage(const std::string& expression);

// Calls the probe script exactly as the program does: an argument dictionary {"api": ...} in a
// script world of its own.
Outcome probe();

// Calls an async function body in the given world with the same argument dictionary.
Outcome callAsync(const char* body, const char* world);

// Whether two JSON texts hold the same value, members in any order; "error" equals only itself.
bool sameJson(const std::string& a, const std::string& b);

// The demo server's steering (its config.json) and its request log.
void configure(const std::string& json);
void clearLog();
std::vector<Request> requests();
