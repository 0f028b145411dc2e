/*
 * Passes a click on as a message, if target and name exist.
 */
#include "scenes/UIButton.h"

void UIButton::Click() {
    if (!target || Message.empty()) return;
    if (Value.empty())
        target->SendMessage(Message);
    else
        target->SendMessage(Message, Value);
}
