/*
 * Registers the callback interface and both its methods under their C++ names.
 */
#include "Managed/TalvoEngine/SerializationCallbackReceiver.h"

AOT_DEFINE_CLASS(TalvoEngine::ISerializationCallbackReceiver, "TalvoEngine", "ISerializationCallbackReceiver")
{
    AOT_METHOD(OnBeforeSerialize);
    AOT_METHOD(OnAfterDeserialize);
}
