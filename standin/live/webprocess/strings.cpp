// Loaded by the engine's web process, which draws a page's file input: the engine's Russian
// catalogue lacks the input's texts for several files and for none chosen, so "Choose Files" and
// "no files selected" would show in English. The live world's own catalogue (the engine's with
// those added, made at build time from ru.po) takes its place where the process speaks a language
// it has.
#include <glib.h>
#include <libintl.h>
#include <string>
#include <webkit2/webkit-web-extension.h>

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
  const char* language = g_getenv("LANGUAGE");
  if (!language || !*language) return;
  std::string catalogue = std::string(TESSERA_LIVE_LOCALE_DIR) + "/" + language +
                          "/LC_MESSAGES/" TESSERA_ENGINE_DOMAIN ".mo";
  if (!g_file_test(catalogue.c_str(), G_FILE_TEST_EXISTS)) return;
  bindtextdomain(TESSERA_ENGINE_DOMAIN, TESSERA_LIVE_LOCALE_DIR);
  bind_textdomain_codeset(TESSERA_ENGINE_DOMAIN, "UTF-8");
}
