// Compiled with the installer's include flags: the program-facing headers are there.
#include "win16/commdlg.h"
#include "win16/controls.h"
#include "win16/dos.h"
#include "win16/windows.h"

HWND ProgramHeaderCheck() { return GetDesktopWindow(); }
