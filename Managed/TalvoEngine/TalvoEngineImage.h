#pragma once

// Registration of the managed engine assemblies with the runtime. The program's entry
// calls these before the runtime starts (aot::Initialize); class lookups by name only
// see registered classes, and the metadata file names the registered images.

namespace aot
{
struct Image;
}

aot::Image* RegisterTalvoEngineImage();        // "TalvoEngine.dll"
aot::Image* RegisterTalvoScriptLangImage();    // "TalvoScript.Lang.dll"
