/*
 * Counts Update calls on a script that owns a banner through one field, and copies the count at
 * which it clears that field into a namespace-level global. DroppedAtUpdate can therefore report
 * the drop without reaching the script object. RegisterScriptImage hands the runtime the accessor
 * for the class.
 */
#include "Classes/Tests/ShellServicesScripts.h"

#include "Managed/TalvoEngine/GameObject.h"
#include "Managed/TalvoEngine/iOS.h"
#include "Platform/AotRuntime/AotIO.h"

namespace ShellServicesScene
{
namespace te = TalvoEngine;

int32_t g_DroppedAtUpdate = 0;

class BannerPlacer final : public te::MonoBehaviour
{
    AOT_CLASS(BannerPlacer, te::MonoBehaviour)
    BannerPlacer() {}

    void Start()
    {
        m_Banner = aot::New<te::iOS::ADBannerView>(te::iOS::ADBannerType::Banner, te::iOS::ADBannerLayout::Bottom);
        m_Banner->set_visible(true);
    }

    void Update()
    {
        ++m_Updates;
        // The count is already 1 at the first test, so a dropAfterUpdates of 0 matches nothing
        // here, while the check below still collects.
        if (m_Updates == dropAfterUpdates)
        {
            m_Banner = nullptr;
            g_DroppedAtUpdate = m_Updates;
        }
        if (m_Updates >= dropAfterUpdates)
            System::GC::Collect();
    }

    int32_t dropAfterUpdates;

private:
    te::iOS::ADBannerView* m_Banner = nullptr;
    int32_t m_Updates = 0;
};

AOT_DEFINE_CLASS(BannerPlacer, "ShellServicesScene", "BannerPlacer")
{
    AOT_METHOD(Start);
    AOT_METHOD(Update);
    AOT_FIELD(dropAfterUpdates);
}
} // namespace ShellServicesScene

namespace shell_services_scripts
{
aot::Class* BannerPlacerClass()
{
    return ShellServicesScene::BannerPlacer::StaticClass();
}

int32_t DroppedAtUpdate()
{
    return ShellServicesScene::g_DroppedAtUpdate;
}

void RegisterScriptImage()
{
    aot::RegisterImage(kScriptAssembly, {&BannerPlacerClass});
}
} // namespace shell_services_scripts
