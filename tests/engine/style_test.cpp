// The style sheet the web view injects, on the demo server's gallery.
#include "tests/engine/engine.h"

#include <gtest/gtest.h>

namespace engine_style_test {

namespace {

// The injected element: the one style element whose rule names the tile labels.
const std::string injected =
    "[...document.querySelectorAll('style')].filter(s=>s.textContent.includes('.tile-name'))";

const std::string none = R"("none")";

std::string display(const std::string& selector, const std::string& doc = "document") {
  return "getComputedStyle(" + doc + ".querySelector('" + selector + "')).display";
}

// Checks that exactly one injected style element exists and is the root element's last child.
void expectInjectedOnce() {
  EXPECT_EQ(inPage(injected + ".length"), "1");
  EXPECT_EQ(inPage("document.documentElement.lastChild===" + injected + "[0]"), "true");
}

TEST(StyleSheet, HidesTheNamesOfPhotosAndVideosAndTheVideoLabelOnly) {
  ASSERT_TRUE(load("/gallery"));
  struct {
    const char* selector;
    bool hidden;
  } cases[] = {
      {"#card-photo .tile-name", true},
      {"#card-video .tile-name", true},
      {"#card-video .thumbnail-placeholder>span", true},
      {"#card-other .tile-name", false},
      {"#card-photo .thumbnail-placeholder>span", false},
      {"#card-other .thumbnail-placeholder>span", false},
      {"#card-video .duration>span", false}, // inside the placeholder, not a direct child
      {"#loose-name", false},                // a tile name outside any card
  };
  for (const auto& c : cases) {
    std::string shown = inPage(display(c.selector));
    if (c.hidden)
      EXPECT_EQ(shown, none) << c.selector;
    else
      EXPECT_TRUE(shown == R"("block")" || shown == R"("inline")") << c.selector << ": " << shown;
  }
  expectInjectedOnce();
}

TEST(StyleSheet, AReloadGetsItAgainOnce) {
  ASSERT_TRUE(load("/gallery"));
  inPage("window.beforeReload=1");
  ASSERT_TRUE(reload());
  ASSERT_EQ(inPage("typeof window.beforeReload"), "\"undefined\""); // a new document
  expectInjectedOnce();
  EXPECT_EQ(inPage(display("#card-photo .tile-name")), none);
}

TEST(StyleSheet, APageInASubframeGetsNone) {
  ASSERT_TRUE(load("/frame"));
  expectInjectedOnce();
  const std::string sub = "document.getElementById('sub').contentDocument";
  ASSERT_EQ(inPage(sub + ".querySelectorAll('.gallery-card').length"), "3");
  EXPECT_EQ(inPage("[..." + sub +
                   ".querySelectorAll('style')].filter(s=>s.textContent.includes("
                   "'.tile-name')).length"),
            "0");
  EXPECT_EQ(inPage(display("#card-photo .tile-name", sub)), R"("block")");
}

// The style script runs in the page's own world. Were its `s` bound at the top level, a page whose
// classic scripts bind `s` too would get no style sheet, and a page script binding `s` after it
// would fail with "SyntaxError: Can't create duplicate variable: 's'".
TEST(StyleSheet, LivesBesideAPageGlobalNamedS) {
  ASSERT_TRUE(load("/global-s")); // declares `const s` before the style script runs
  expectInjectedOnce();
  EXPECT_EQ(inPage(display("#card-photo .tile-name")), none);

  ASSERT_TRUE(load("/gallery"));
  EXPECT_EQ(inPage("(()=>{const t=document.createElement('script');t.textContent='let s=2;"
                   "window.laterScriptRan=true';document.body.appendChild(t);"
                   "return window.laterScriptRan===true})()"),
            "true");
}

} // namespace

} // namespace engine_style_test
