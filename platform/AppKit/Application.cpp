// Filled in by the application-object work; kept compiling meanwhile.
#include "AppKit/Application.h"
