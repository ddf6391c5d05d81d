// GDI: device contexts, pens, brushes, fonts, text, lines, colours.
#pragma once

#include "win16/types.h"

HBRUSH CreateSolidBrush(COLORREF clrref);
BOOL DeleteObject(HGDIOBJ hgdiobj);
