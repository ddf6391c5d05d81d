// Compiled with the installer's include flags: the host header must not be found.
#include "win16/windows.h"
#include "win16host/machine.h"

bool HostHeaderCheck() { return win16::MachineIsOpen(); }
