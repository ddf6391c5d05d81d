// The body of POST /input: one action as a flat JSON object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win16host/inputsim.h"

namespace hcinstall {

// One action as the machine's events, stamped `now` (milliseconds): a click is
// a press and a release, a key its down and up, typed text one character event
// each. False with the reason for a body that is not one valid action: not
// JSON, an unknown action or key, a point off the 640x480 screen, a character
// Windows-1252 does not have.
bool ParseInputAction(const std::string& body, uint64_t now, std::vector<win16::InputEvent>* events, std::string* why);

}  // namespace hcinstall
