#pragma once

// File time stamps are the core's DateTime.
#include "Runtime/Core/Containers/Hash128.h"
#include "Runtime/Core/Startup/DateTime.h"
