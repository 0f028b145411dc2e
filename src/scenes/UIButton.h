#pragma once
// A button that calls an action by name on another object: the named message
// Message, with Value as its one text argument when Value is not empty.
#include <string>

#include "engine/engine.h"

class UIButton : public engine::Behaviour<UIButton> {
  public:
    std::string Message;
    std::string Value;
    engine::Ref<engine::Object> target;

    void Click();
};
