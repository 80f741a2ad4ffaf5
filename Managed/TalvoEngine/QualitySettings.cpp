/*
 * Fetches the active colour space through an engine internal call and registers the sealed class
 * with its one getter.
 */
#include "Managed/TalvoEngine/QualitySettings.h"

namespace TalvoEngine
{
int32_t QualitySettings::get_activeColorSpace()
{
    return AOT_ICALL(int32_t(*)(), "TalvoEngine.QualitySettings::get_activeColorSpace()")();
}
} // namespace TalvoEngine

AOT_DEFINE_CLASS(TalvoEngine::QualitySettings, "TalvoEngine", "QualitySettings")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_METHOD(get_activeColorSpace);
}
