// The account password for LocalAuthentication's owner policy: a dialog of its own, not modal to
// the program (on a Mac the system asks in another process), checked with PAM off the main
// thread, its answer brought back through the main loop.
#include "standin/foundation/runloop.h"
#include "standin/live/platform.h"

#include <pwd.h>
#include <shadow.h>
#include <thread>
#include <unistd.h>

#ifdef TESSERA_LIVE_PAM
#include <cstdlib>
#include <cstring>
#include <security/pam_appl.h>
#endif

namespace standin::platform {
namespace {

std::string userName() {
  struct passwd* pw = getpwuid(getuid());
  return pw ? pw->pw_name : "";
}

// Whether the account has a password anyone could type: a locked or disabled one ("!", "*", as
// root has on many systems) never matches. Where the shadow file cannot be read, PAM decides.
bool hasUsablePassword(const std::string& user) {
  struct spwd* sp = getspnam(user.c_str());
  if (!sp || !sp->sp_pwdp) return true;
  return sp->sp_pwdp[0] != '!' && sp->sp_pwdp[0] != '*';
}

#ifdef TESSERA_LIVE_PAM
int answerPrompts(int n, const struct pam_message** messages, struct pam_response** responses,
                  void* password) {
  auto* out = static_cast<pam_response*>(std::calloc(static_cast<size_t>(n), sizeof(pam_response)));
  if (!out) return PAM_BUF_ERR;
  for (int i = 0; i < n; i++)
    if (messages[i]->msg_style == PAM_PROMPT_ECHO_OFF ||
        messages[i]->msg_style == PAM_PROMPT_ECHO_ON)
      out[i].resp = strdup(static_cast<const char*>(password));
  *responses = out;
  return PAM_SUCCESS;
}

bool checkPassword(const std::string& user, const std::string& password) {
  struct pam_conv conversation = {answerPrompts, const_cast<char*>(password.c_str())};
  pam_handle_t* pam = nullptr;
  if (pam_start("tessera", user.c_str(), &conversation, &pam) != PAM_SUCCESS) return false;
  int status = pam_authenticate(pam, 0);
  if (status == PAM_SUCCESS) status = pam_acct_mgmt(pam, 0);
  pam_end(pam, status);
  return status == PAM_SUCCESS;
}
#else
bool checkPassword(const std::string&, const std::string&) {
  return false; // built without PAM: no password can be checked
}
#endif

struct Asking {
  std::function<void(bool, bool)> answered;
  GtkWidget* entry = nullptr;
  std::string user;
};

void onResponse(GtkDialog* dialog, int response, gpointer data) {
  auto* asking = static_cast<Asking*>(data);
  if (response != GTK_RESPONSE_OK) {
    gtk_widget_destroy(GTK_WIDGET(dialog));
    EventPool pool;
    asking->answered(false, true);
    delete asking;
    return;
  }
  std::string password = gtk_entry_get_text(GTK_ENTRY(asking->entry));
  gtk_widget_destroy(GTK_WIDGET(dialog));
  // PAM may take seconds (a failed try is delayed on purpose); the loop goes on meanwhile.
  std::thread([asking, password] {
    bool ok = checkPassword(asking->user, password);
    postToMain([asking, ok] {
      asking->answered(ok, false);
      delete asking;
    });
  }).detach();
}

} // namespace

void Platform::askPassword(const std::string& reason, std::function<void(bool, bool)> answered) {
  auto* asking = new Asking{std::move(answered), nullptr, userName()};
  bool usable = hasUsablePassword(asking->user);
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, static_cast<GtkDialogFlags>(0), GTK_MESSAGE_QUESTION,
                             GTK_BUTTONS_NONE, "%s", reason.c_str());
  if (usable) {
    gtk_message_dialog_format_secondary_text(
        GTK_MESSAGE_DIALOG(dialog), "Введите пароль пользователя «%s».", asking->user.c_str());
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), "Отмена", GTK_RESPONSE_CANCEL, "ОК", GTK_RESPONSE_OK,
                           nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    asking->entry = gtk_entry_new();
    gtk_entry_set_visibility(GTK_ENTRY(asking->entry), FALSE);
    gtk_entry_set_activates_default(GTK_ENTRY(asking->entry), TRUE);
    gtk_box_pack_start(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))),
                       asking->entry, FALSE, FALSE, 6);
  } else {
    world().log("the account " + asking->user + " has no usable password");
    gtk_message_dialog_format_secondary_text(
        GTK_MESSAGE_DIALOG(dialog),
        "У пользователя «%s» нет пароля, которым можно войти (учётная запись заблокирована), "
        "поэтому вход по паролю невозможен. Запустите Tessera от имени обычного пользователя с "
        "паролем или задайте пароль командой «passwd %s».",
        asking->user.c_str(), asking->user.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), "Отмена", GTK_RESPONSE_CANCEL);
  }
  g_signal_connect(dialog, "response", G_CALLBACK(onResponse), asking);
  // Escape and the window's close answer through "response"; the dialog goes there, once.
  g_signal_connect(dialog, "delete-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) { return TRUE; }), nullptr);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_widget_show_all(dialog);
  if (asking->entry) gtk_widget_grab_focus(asking->entry);
}

} // namespace standin::platform
