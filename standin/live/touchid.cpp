// The Touch ID sensor of a Mac, played by this machine when the world's switch is on
// (TESSERA_TOUCH_ID=1). On a Mac the system asks in a dialog of its own process and the finger on
// the sensor answers it; here the dialog is the world's, and two of its buttons stand for the
// sensor: a finger it knows and one it does not. What each touch means for the evaluation
// (success, another try, lockout) LocalAuthentication decides.
#include "standin/live/platform.h"

#include <cstring>

namespace standin::platform {

bool localNetworkDenied() {
  const char* value = g_getenv("TESSERA_LOCAL_NETWORK");
  return value && std::string(value) == "denied";
}

bool touchID() {
  const char* on = g_getenv("TESSERA_TOUCH_ID");
  return on && std::strcmp(on, "1") == 0;
}

namespace {

constexpr int passwordResponse = 1;

struct Prompt {
  std::function<bool(Live::Touch)> heard;
  GtkWidget* dialog = nullptr;
  GtkWidget* password = nullptr; // the fallback button, shown after a failed touch
};

// Hands one act to LocalAuthentication; the prompt goes when it says so.
void act(Prompt* p, Live::Touch t) {
  bool done;
  {
    EventPool pool;
    done = p->heard(t);
  }
  if (done) {
    gtk_widget_destroy(p->dialog); // frees the prompt
    return;
  }
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(p->dialog),
                                           "Отпечаток не распознан. Попробуйте ещё раз.");
  gtk_widget_show(p->password);
}

void onResponse(GtkDialog*, int response, gpointer data) {
  act(static_cast<Prompt*>(data),
      response == passwordResponse ? Live::Touch::password : Live::Touch::cancelled);
}

GtkWidget* sensorButton(const char* label, Prompt* p, bool matches) {
  GtkWidget* b = gtk_button_new_with_label(label);
  g_signal_connect(b, "clicked",
                   matches ? G_CALLBACK(+[](GtkButton*, gpointer d) {
                     act(static_cast<Prompt*>(d), Live::Touch::matched);
                   })
                           : G_CALLBACK(+[](GtkButton*, gpointer d) {
                               act(static_cast<Prompt*>(d), Live::Touch::unmatched);
                             }),
                   p);
  return b;
}

} // namespace

void Platform::askTouch(const std::string& reason, bool passwordAdmitted,
                        std::function<bool(Touch)> heard) {
  auto* p = new Prompt{std::move(heard)};
  world().log("Touch ID prompt: " + reason);
  p->dialog = gtk_message_dialog_new(nullptr, static_cast<GtkDialogFlags>(0), GTK_MESSAGE_OTHER,
                                     GTK_BUTTONS_NONE, "Touch ID — %s", reason.c_str());
  gtk_window_set_title(GTK_WINDOW(p->dialog), "Touch ID");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(p->dialog),
                                           "Приложите палец к датчику Touch ID.");
  // The system's own buttons: the password (where it is offered) and cancel, which Escape and
  // the window's close press too.
  p->password = gtk_dialog_add_button(GTK_DIALOG(p->dialog), "Ввести пароль…", passwordResponse);
  gtk_dialog_add_button(GTK_DIALOG(p->dialog), "Отменить", GTK_RESPONSE_CANCEL);
  g_signal_connect(p->dialog, "response", G_CALLBACK(onResponse), p);
  g_signal_connect(p->dialog, "delete-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer) {
                     gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL);
                     return TRUE;
                   }),
                   nullptr);
  g_signal_connect_swapped(p->dialog, "destroy",
                           G_CALLBACK(+[](gpointer d) { delete static_cast<Prompt*>(d); }), p);

  // The sensor, which a Mac has beside its keyboard: Return puts a known finger on it.
  GtkWidget* sensor = gtk_frame_new("Датчик Touch ID этого стенда");
  GtkWidget* fingers = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_container_set_border_width(GTK_CONTAINER(fingers), 6);
  GtkWidget* known = sensorButton("Приложить свой палец", p, true);
  gtk_style_context_add_class(gtk_widget_get_style_context(known),
                              GTK_STYLE_CLASS_SUGGESTED_ACTION);
  gtk_box_pack_start(GTK_BOX(fingers), known, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(fingers), sensorButton("Приложить чужой палец", p, false), TRUE, TRUE,
                     0);
  gtk_container_add(GTK_CONTAINER(sensor), fingers);
  gtk_box_pack_start(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(p->dialog))),
                     sensor, FALSE, FALSE, 6);
  gtk_widget_set_can_default(known, TRUE);

  gtk_window_set_keep_above(GTK_WINDOW(p->dialog), TRUE);
  gtk_widget_show_all(p->dialog);
  if (!passwordAdmitted) gtk_widget_hide(p->password);
  gtk_widget_grab_default(known);
  gtk_widget_grab_focus(known);
}

} // namespace standin::platform
