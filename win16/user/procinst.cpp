// Procedure instances. In the flat simulated machine a procedure already runs
// with its own instance's data, so the instance thunk is the procedure itself.
#include "win16/user.h"

FARPROC MakeProcInstance(FARPROC lpProc, HINSTANCE) { return lpProc; }

void FreeProcInstance(FARPROC) {}
