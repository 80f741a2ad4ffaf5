#include "Managed/TalvoEngine/Quaternion.h"

using namespace TalvoEngine;

AOT_DEFINE_CLASS(Quaternion, "TalvoEngine", "Quaternion")
{
    AOT_FIELD(x);
    AOT_FIELD(y);
    AOT_FIELD(z);
    AOT_FIELD(w);
}
