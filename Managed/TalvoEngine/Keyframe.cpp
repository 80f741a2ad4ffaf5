/*
 * Registers the header's two value types with the runtime; LayerMask lists op_Implicit twice, so
 * each conversion is picked by its parameter and return type.
 */
#include "Managed/TalvoEngine/Keyframe.h"

using namespace TalvoEngine;

AOT_DEFINE_CLASS(Keyframe, "TalvoEngine", "Keyframe")
{
    AOT_FIELD(m_Time);
    AOT_FIELD(m_Value);
    AOT_FIELD(m_InTangent);
    AOT_FIELD(m_OutTangent);
    AOT_METHOD(get_slopeMode);
    AOT_METHOD(set_slopeMode);
}

AOT_DEFINE_CLASS(LayerMask, "TalvoEngine", "LayerMask")
{
    AOT_FIELD(m_Mask);
    AOT_METHOD_SIG(op_Implicit, LayerMask (*)(int32_t));
    AOT_METHOD_SIG(op_Implicit, int32_t (*)(LayerMask));
}
