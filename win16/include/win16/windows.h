// The Win16 programming interface of the simulated machine: include this one
// header, as a program for the platform would include its own.
#pragma once

#include "win16/types.h"
#include "win16/kernel.h"
#include "win16/user.h"
#include "win16/gdi.h"
