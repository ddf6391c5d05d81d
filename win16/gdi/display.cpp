// Display settings of the machine that the GDI layer follows.
#include "gdi_internal.h"
#include "win16host/machine.h"
#include "win16host/text.h"

namespace win16::gdi {

FontMode MachineFontMode() {
  if (!MachineIsOpen()) return FontMode::Real;
  std::string mode = text::Lower(MachineSetting("Display", "Fonts", "real"));
  return mode == "fixed" ? FontMode::Fixed : FontMode::Real;
}

}  // namespace win16::gdi
