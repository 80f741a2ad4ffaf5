#pragma once

// Queues the layout root above a rectangle for the next layout pass; the entry lives
// with the rest of the layout system.

#include "Managed/TalvoEngine.UI/LayoutSystem.h"
