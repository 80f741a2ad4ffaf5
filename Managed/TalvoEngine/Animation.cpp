#include "Managed/TalvoEngine/Animation.h"

namespace TalvoEngine
{
bool Animation::get_isPlaying()
{
    return AOT_ICALL(bool (*)(Animation*), "TalvoEngine.Animation::get_isPlaying()")(this);
}

bool Animation::Play(System::String* animation, PlayMode mode)
{
    return AOT_ICALL(bool (*)(Animation*, System::String*, int32_t),
                     "TalvoEngine.Animation::Play(System.String,TalvoEngine.PlayMode)")(
        this, animation, static_cast<int32_t>(mode));
}

int32_t Animation::GetStateCount()
{
    return AOT_ICALL(int32_t(*)(Animation*), "TalvoEngine.Animation::GetStateCount()")(this);
}
} // namespace TalvoEngine

AOT_DEFINE_CLASS(TalvoEngine::Animation, "TalvoEngine", "Animation")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_METHOD(get_isPlaying);
    AOT_METHOD(GetStateCount);
}
