#pragma once

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"

#include <string>
#include <vector>

// Errors() answers the error messages logged while it is alive.
using ScopedErrorCapture = LogCapture;
