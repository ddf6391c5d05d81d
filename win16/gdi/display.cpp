// Display settings of the machine that the GDI layer follows.
#include "gdi_internal.h"

namespace win16::gdi {

FontMode MachineFontMode() { return FontMode::Real; }

}  // namespace win16::gdi
