// COMMDLG: the common open-file dialog.
#pragma once

#include "win16/types.h"
