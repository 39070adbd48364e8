// The probe script, called as the program calls it, against the demo server: each case checked
// for the script's answer and for what the server saw.
#include "app/pagescripts.h"
#include "tests/engine/engine.h"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

namespace engine_probe_test {

namespace {

const std::string session = "/api/v1/auth/session", status = "/api/v1/updates/status";
const std::string admin = R"({"signedIn":true,"version":"2.4.0"})";
const std::string noVersion = R"({"signedIn":true,"version":""})";

std::string answer(const std::string& path, int code, const std::string& body,
                   const std::string& type = "application/json") {
  return R"({"override":{")" + path + R"(":{"status":)" + std::to_string(code) + R"(,"body":")" +
         body + R"(","type":")" + type + R"("}}})";
}

std::string redirect(const std::string& path, int code) {
  return R"({"override":{")" + path + R"(":{"status":)" + std::to_string(code) +
         R"(,"location":")" + path + R"(?moved"}}})";
}

struct Case {
  const char* name;
  const char* page; // marker pages also shadow `api` and `fetch` in the page's own world
  std::string config;
  bool signedIn;
  std::string result; // JSON, or "error" for a script that fails
  std::vector<std::string> asked;
};

// The server starts with user "anna", role "administrator", update "2.4.0".
const Case cases[] = {
    {"no marker class", "/marker/none", "{}", true, "null", {}},
    {"workspace-shell (gallery)", "/gallery", "{}", true, admin, {session, status}},
    {"workspace-shell", "/marker/workspace-shell", "{}", true, admin, {session, status}},
    {"coffer-page", "/marker/coffer-page", "{}", true, admin, {session, status}},
    {"coffer-shell", "/marker/coffer-shell", "{}", true, admin, {session, status}},
    {"coffer-interior", "/marker/coffer-interior", "{}", true, admin, {session, status}},
    {"signed out: no cookie, 401", "/gallery", "{}", false, "null", {session}},
    {"signed out: 200 without user",
     "/gallery",
     R"({"user":null,"signedOut":"200"})",
     true,
     "null",
     {session}},
    {"signed out: 200 with user null",
     "/gallery",
     answer(session, 200, R"({\"user\":null})"),
     true,
     "null",
     {session}},
    {"session failure status with a user in the body",
     "/gallery",
     answer(session, 500, R"({\"user\":{\"role\":\"administrator\"}})"),
     true,
     "null",
     {session}},
    {"member", "/gallery", R"({"role":"member"})", true, noVersion, {session}},
    {"role differs in case only",
     "/gallery",
     R"({"role":"Administrator"})",
     true,
     noVersion,
     {session}},
    {"administrator, no update",
     "/gallery",
     R"({"version":null})",
     true,
     noVersion,
     {session, status}},
    {"status failure with a version in the body",
     "/gallery",
     answer(status, 503, R"({\"available\":{\"version\":\"9.9\"}})"),
     true,
     noVersion,
     {session, status}},
    {"status 403", "/gallery", answer(status, 403, "{}"), true, noVersion, {session, status}},
    {"session redirect", "/gallery", redirect(session, 302), true, "error", {session}},
    {"status redirect", "/gallery", redirect(status, 307), true, "error", {session, status}},
    {"session not JSON",
     "/gallery",
     answer(session, 200, "<html>sign in</html>", "text/html"),
     true,
     "error",
     {session}},
    {"status not JSON",
     "/gallery",
     answer(status, 200, "maintenance", "text/plain"),
     true,
     "error",
     {session, status}},
};

// Signs in or out, lands on the page, and answers the session cookie the page load carried.
std::string open(const std::string& page, bool signedIn) {
  configure("{}");
  clearLog();
  EXPECT_TRUE(load((signedIn ? "/signin?next=" : "/signout?next=") + page)) << page;
  std::string cookie;
  for (const Request& r : requests())
    if (r.path == page.substr(0, page.find('?'))) cookie = r.session;
  EXPECT_EQ(cookie.empty(), !signedIn) << page;
  return cookie;
}

std::vector<Request> apiRequests() {
  std::vector<Request> api;
  for (const Request& r : requests())
    if (r.path.starts_with("/api/")) api.push_back(r);
  return api;
}

TEST(ProbeScript, AnswersAndRequestsAsItsContractSays) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string cookie = open(c.page, c.signedIn);
    configure(c.config);
    clearLog();
    Outcome got = probe();
    EXPECT_TRUE(sameJson(got.value, c.result)) << got.value << " " << got.error;
    if (c.result == "error") {
      EXPECT_EQ(got.errorCode, WEBKIT_JAVASCRIPT_ERROR_SCRIPT_FAILED);
    }
    std::vector<std::string> asked;
    for (const Request& r : apiRequests()) {
      asked.push_back(r.path);
      EXPECT_EQ(r.method, "GET");
      EXPECT_EQ(r.session, cookie) << r.path; // the page's own cookie, and none when signed out
      // No cached copy revalidated, and caches on the way told to step aside.
      EXPECT_EQ(r.ifNoneMatch + r.ifModifiedSince, "") << r.path;
      EXPECT_EQ(r.cacheControl, "no-cache") << r.path;
    }
    EXPECT_EQ(asked, c.asked);
  }
}

TEST(ProbeScript, EveryProbeReachesTheServer) {
  open("/gallery", true);
  clearLog();
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(sameJson(probe().value, admin));
  std::vector<std::string> asked;
  for (const Request& r : apiRequests())
    asked.push_back(r.path);
  EXPECT_EQ(asked, (std::vector<std::string>{session, status, session, status, session, status}));
}

// Shows that the test above can fail: the server's answers are cacheable, and a fetch that does
// not bypass the cache is answered by the engine without asking the server again.
TEST(ProbeScript, WithoutNoStoreTheEngineWouldAnswerFromItsCache) {
  open("/gallery", true);
  clearLog();
  const char* cached = "for(let i=0;i<3;i++)await (await fetch(api+'auth/session',"
                       "{credentials:'same-origin'})).json();return null";
  ASSERT_EQ(callAsync(cached, "tessera-control").value, "null");
  EXPECT_LT(apiRequests().size(), 3u);
}

} // namespace

} // namespace engine_probe_test
