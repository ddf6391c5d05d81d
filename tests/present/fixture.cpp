// The installer's global that the message panel reads; the installer itself defines it.
#include "present.h"

HBRUSH hbrBackground = 0;
