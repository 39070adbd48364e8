/* What the live web view and the page-script module of the engine's web process say to each
 * other; C, since the benchmark's bare window speaks it too. */
#pragma once

/* The module's file, in the folder the engine's web processes load modules from. */
#define TESSERA_PAGE_SCRIPTS_MODULE "pagescripts.so"

/* Asked of a page: the script's body, the name of its world ("" for the page's own) and its
 * arguments by name, each a string or a double. */
#define TESSERA_PAGE_SCRIPT_CALL "call"
#define TESSERA_PAGE_SCRIPT_CALL_TYPE "(ssa{sv})"

/* Its reply: 0 or the WKErrorDomain code (4 an exception, 5 a result of an unsupported type), the
 * value ("()" undefined, "mv" null, "b", "d", "s", "av", "a{sv}"), and an exception's text. */
#define TESSERA_PAGE_SCRIPT_ANSWER "answer"
#define TESSERA_PAGE_SCRIPT_ANSWER_TYPE "(uvs)"
