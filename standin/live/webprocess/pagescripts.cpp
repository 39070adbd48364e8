// Loaded by the engine's web process: runs the program's page scripts there and sends the answer
// back as plain values. Through the engine's own call the answer would come to the window's
// process as a script value, rebuilt in a script context the engine drops after ten idle seconds,
// so every probe would pay for a new JavaScriptCore VM there.
//
// The call is made as WebCore's ScriptController makes it: the body wrapped as
// "(async function(<names>){<body>})", called with the arguments in the given world; a thenable
// result settles it, and it fails once both of its handlers are collected unanswered.
#include "standin/live/webprocess/pagescripts.h"

#include <string>
#include <webkit2/webkit-web-extension.h>

namespace {

// The answer's codes are WKErrorDomain's: none, a JavaScript exception, an unsupported result.
constexpr guint32 answered = 0, exceptionOccurred = 4, unsupportedType = 5;

// Deeper than this is taken as a value that refers to itself.
constexpr int deepest = 64;

// The value as a variant: "()" undefined, "mv" null, "b", "d", "s", "av" an array, "a{sv}" an
// object; null when it holds what a Mac's WebKit does not hand to Objective-C.
GVariant* toVariant(JSCValue* v, int depth) {
  if (depth > deepest) return nullptr;
  if (jsc_value_is_undefined(v)) return g_variant_new_tuple(nullptr, 0);
  if (jsc_value_is_null(v)) return g_variant_new_maybe(G_VARIANT_TYPE_VARIANT, nullptr);
  if (jsc_value_is_boolean(v)) return g_variant_new_boolean(jsc_value_to_boolean(v));
  if (jsc_value_is_number(v)) return g_variant_new_double(jsc_value_to_double(v));
  if (jsc_value_is_string(v)) {
    char* s = jsc_value_to_string(v);
    GVariant* out = g_variant_new_string(s);
    g_free(s);
    return out;
  }
  if (jsc_value_is_function(v)) return nullptr;
  if (jsc_value_is_array(v)) {
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("av"));
    JSCValue* length = jsc_value_object_get_property(v, "length");
    int n = jsc_value_to_int32(length);
    g_object_unref(length);
    for (int i = 0; i < n; i++) {
      JSCValue* item = jsc_value_object_get_property_at_index(v, static_cast<guint>(i));
      GVariant* x = toVariant(item, depth + 1);
      g_object_unref(item);
      if (!x) {
        g_variant_builder_clear(&items);
        return nullptr;
      }
      g_variant_builder_add(&items, "v", x);
    }
    return g_variant_builder_end(&items);
  }
  if (jsc_value_is_object(v)) {
    GVariantBuilder members;
    g_variant_builder_init(&members, G_VARIANT_TYPE("a{sv}"));
    gchar** names = jsc_value_object_enumerate_properties(v);
    for (gchar** name = names; name && *name; name++) {
      JSCValue* item = jsc_value_object_get_property(v, *name);
      GVariant* x = toVariant(item, depth + 1);
      g_object_unref(item);
      if (!x) {
        g_strfreev(names);
        g_variant_builder_clear(&members);
        return nullptr;
      }
      g_variant_builder_add(&members, "{sv}", *name, x);
    }
    g_strfreev(names);
    return g_variant_builder_end(&members);
  }
  return nullptr;
}

// A call waiting for its promise: answered once; it holds the message until then.
struct Call {
  WebKitUserMessage* message;
  int handlers = 2; // the promise's two handlers, until the collector frees them
};

void answer(Call& call, guint32 code, GVariant* value, const char* why) {
  if (!call.message) return;
  GVariant* body = g_variant_new(TESSERA_PAGE_SCRIPT_ANSWER_TYPE, code,
                                 value ? value : g_variant_new_tuple(nullptr, 0), why ? why : "");
  webkit_user_message_send_reply(call.message,
                                 webkit_user_message_new(TESSERA_PAGE_SCRIPT_ANSWER, body));
  g_object_unref(call.message);
  call.message = nullptr;
}

void answerValue(Call& call, JSCValue* value) {
  GVariant* v = toVariant(value, 0);
  if (v)
    answer(call, answered, v, nullptr);
  else
    answer(call, unsupportedType, nullptr, nullptr);
}

void fulfilled(JSCValue* value, gpointer data) {
  answerValue(*static_cast<Call*>(data), value);
}

void rejected(JSCValue* reason, gpointer data) {
  char* text = jsc_value_to_string(reason);
  answer(*static_cast<Call*>(data), exceptionOccurred, nullptr, text);
  g_free(text);
}

void handlerCollected(gpointer data) {
  auto* call = static_cast<Call*>(data);
  if (--call->handlers > 0) return;
  answer(*call, exceptionOccurred, nullptr,
         "Completion handler for function call is no longer reachable");
  delete call;
}

// Takes the exception the context holds, answering with it; false when there was none.
bool answeredException(JSCContext* context, WebKitUserMessage* message) {
  JSCException* exception = jsc_context_get_exception(context);
  if (!exception) return false;
  Call call{WEBKIT_USER_MESSAGE(g_object_ref(message))};
  answer(call, exceptionOccurred, nullptr, jsc_exception_get_message(exception));
  jsc_context_clear_exception(context);
  return true;
}

WebKitScriptWorld* worldNamed(const char* name) {
  static GHashTable* worlds = g_hash_table_new(g_str_hash, g_str_equal);
  if (!*name) return webkit_script_world_get_default();
  auto* world = static_cast<WebKitScriptWorld*>(g_hash_table_lookup(worlds, name));
  if (!world) {
    world = webkit_script_world_new_with_name(name);
    g_hash_table_insert(worlds, g_strdup(name), world);
  }
  return world;
}

gboolean onMessage(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (g_strcmp0(webkit_user_message_get_name(message), TESSERA_PAGE_SCRIPT_CALL) != 0 ||
      !parameters ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE(TESSERA_PAGE_SCRIPT_CALL_TYPE)))
    return FALSE;
  const char *body, *worldName;
  GVariantIter* arguments;
  g_variant_get(parameters, "(&s&sa{sv})", &body, &worldName, &arguments);
  // The engine marks the main frame's getter deprecated, with nothing in its place yet.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitFrame* frame = webkit_web_page_get_main_frame(page);
  G_GNUC_END_IGNORE_DEPRECATIONS
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, worldNamed(worldName));
  std::string source = "(async function(";
  GPtrArray* values = g_ptr_array_new_with_free_func(g_object_unref);
  const char* key;
  GVariant* value;
  while (g_variant_iter_loop(arguments, "{&sv}", &key, &value)) {
    if (values->len) source += ',';
    source += key;
    g_ptr_array_add(values,
                    g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)
                        ? jsc_value_new_string(context, g_variant_get_string(value, nullptr))
                        : jsc_value_new_number(context, g_variant_get_double(value)));
  }
  g_variant_iter_free(arguments);
  source += std::string("){") + body + "})";

  jsc_context_clear_exception(context);
  JSCValue* function = jsc_context_evaluate(context, source.c_str(), -1);
  JSCValue* result = nullptr;
  if (!answeredException(context, message)) {
    result = jsc_value_function_callv(function, values->len,
                                      reinterpret_cast<JSCValue**>(values->pdata));
    if (answeredException(context, message)) g_clear_object(&result);
  }
  g_object_unref(function);
  g_ptr_array_unref(values);
  if (!result) {
    g_object_unref(context);
    return TRUE;
  }

  JSCValue* then =
      jsc_value_is_object(result) ? jsc_value_object_get_property(result, "then") : nullptr;
  if (!then || !jsc_value_is_function(then)) {
    Call call{WEBKIT_USER_MESSAGE(g_object_ref(message))};
    answerValue(call, result);
  } else {
    auto* call = new Call{WEBKIT_USER_MESSAGE(g_object_ref(message))};
    JSCValue* onFulfilled =
        jsc_value_new_function(context, nullptr, G_CALLBACK(fulfilled), call, handlerCollected,
                               G_TYPE_NONE, 1, JSC_TYPE_VALUE);
    JSCValue* onRejected = jsc_value_new_function(context, nullptr, G_CALLBACK(rejected), call,
                                                  handlerCollected, G_TYPE_NONE, 1, JSC_TYPE_VALUE);
    JSCValue* ignored = jsc_value_object_invoke_method(result, "then", JSC_TYPE_VALUE, onFulfilled,
                                                       JSC_TYPE_VALUE, onRejected, G_TYPE_NONE);
    g_clear_object(&ignored);
    jsc_context_clear_exception(context);
    g_object_unref(onFulfilled);
    g_object_unref(onRejected);
  }
  g_clear_object(&then);
  g_object_unref(result);
  g_object_unref(context);
  return TRUE;
}

void onPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(onMessage), nullptr);
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
}
