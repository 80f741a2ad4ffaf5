/*
 * Runs the controller runtime's start-up work in one call and raises a flag once it is done.
 */
#include "Runtime/Animation/Pelorin/Registration.h"

#include <atomic>

#include "Runtime/Animation/Pelorin/NameHash.h"
#include "Runtime/Serialize/RenamedFields.h"

namespace pelorin
{
namespace
{
std::atomic<bool> g_Registered{false};
}

void RegisterControllerRuntime()
{
    BuildCrcTable();
    RegisterRenamedField("ControllerConstant", "m_HumanLayerCount", "m_LayerCount");
    RegisterRenamedField("ControllerConstant", "m_HumanLayerArray", "m_LayerArray");
    RegisterRenamedField("StateConstant", "m_ID", "m_PathID");
    RegisterRenamedField("AvatarConstant", "m_Skeleton", "m_AvatarSkeleton");
    RegisterRenamedField("AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose");
    // Stored last, with release order, so a thread whose acquire load reads true also sees the
    // table and field names set up above.
    g_Registered.store(true, std::memory_order_release);
}

bool IsControllerRuntimeRegistered()
{
    return g_Registered.load(std::memory_order_acquire);
}
} // namespace pelorin
