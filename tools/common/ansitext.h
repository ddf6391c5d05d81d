// The simulated machine's text is Windows code page 1252 (its "ANSI" bytes);
// terminals and JSON readers expect UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace hctool {

// ANSI text as UTF-8 for a terminal: line feeds and tabs as they are, every
// other control byte and the undefined ones spelled out as \xNN.
std::string AnsiForDisplay(std::string_view ansi);

}  // namespace hctool
