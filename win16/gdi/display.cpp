// Display settings of the machine that the GDI layer follows.
#include "gdi_internal.h"
#include "win16host/machine.h"

namespace win16::gdi {

FontMode MachineFontMode() {
  if (!MachineIsOpen()) return FontMode::Real;
  std::string mode = MachineSetting("Display", "Fonts", "real");
  for (char& c : mode) c = char(std::tolower(static_cast<unsigned char>(c)));
  return mode == "fixed" ? FontMode::Fixed : FontMode::Real;
}

}  // namespace win16::gdi
