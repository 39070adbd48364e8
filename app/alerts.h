// The program's alerts: its questions and notices, in its own language.
#pragma once

#include "bridge/bridge.h"

#include <initializer_list>
#include <string>

// An autoreleased alert with the message, informative text and buttons in order; not yet shown.
// Return presses the first button, Escape a later "Отмена".
id alert(const std::string& title, const std::string& info,
         std::initializer_list<std::string> buttons);

// Shows a notice with the single button "Готово" and returns when it has been closed.
void message(const std::string& title, const std::string& info);
