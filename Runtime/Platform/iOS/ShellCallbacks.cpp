/*
 * Holds one process-wide callback table, replaced whole on installation and read by reference.
 */
#include "Runtime/Platform/iOS/ShellCallbacks.h"

namespace
{
ShellCallbacks gShellCallbacks;
}

void SetShellCallbacks(const ShellCallbacks& callbacks)
{
    gShellCallbacks = callbacks;
}

const ShellCallbacks& GetShellCallbacks()
{
    return gShellCallbacks;
}
