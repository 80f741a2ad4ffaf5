#pragma once

#include "Classes/TalvoEngineEntries.h"

// The player's pause as the shell's media and ads use it: through the engine's entries, so
// that tests can watch it.
inline void SetPlayerPaused(bool paused)
{
    const TalvoEngineEntries& engine = GetTalvoEngineEntries();
    if (engine.setPaused != nullptr)
        engine.setPaused(paused);
}

inline bool IsPlayerPaused()
{
    const TalvoEngineEntries& engine = GetTalvoEngineEntries();
    return engine.isPaused != nullptr && engine.isPaused();
}
