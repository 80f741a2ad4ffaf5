#include "Managed/TalvoEngine/Vector.h"

using namespace TalvoEngine;

AOT_DEFINE_CLASS(Vector3, "TalvoEngine", "Vector3")
{
    AOT_FIELD(x);
    AOT_FIELD(y);
    AOT_FIELD(z);
}
