#pragma once

// Registration of the UI framework's assembly with the runtime. The program's entry calls
// it before the runtime starts, beside the engine's own assemblies.

namespace aot
{
struct Image;
}

aot::Image* RegisterTalvoEngineUIImage(); // "TalvoEngine.UI.dll"
