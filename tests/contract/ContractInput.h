#pragma once

// What the contract check needs from each backend beyond Forms.h: a user's
// hand on the controls, and the window system's turn to deliver events.

#include <string>

#include "Forms.h"

namespace contract {

// Everything in the edit field of the form's drop-down (it has one)
// replaced by `text`, typed key by key.
void TypeByHand(tk::TForm& form, tk::TComboBox& box, const std::string& text);
// Delivers what the window system has for the program, for about
// `milliseconds`.
void DeliverEvents(int milliseconds);

}  // namespace contract
