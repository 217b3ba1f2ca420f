// A console for a program started under a debugger without one.
#pragma once

// Allocates a console and points stdout and stderr at it (nothing happens when none can be allocated).
void OpenDebugConsole();
