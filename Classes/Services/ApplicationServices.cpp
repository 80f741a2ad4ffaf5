#include "Classes/Services/ApplicationServices.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Classes/PlayerErrorLog.h"
#include "Classes/PlayerServices.h"
#include "Classes/PluginBase/PluginLoader.h"
#include "Classes/TalvoAppController.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
std::vector<std::string> gPluginFiles;

// The program's application controller: the shell's, with the render delegates the native
// plug-ins offered attached when graphics are ready.
class TalvoPlayerAppController : public TalvoAppController
{
    UIKIT_OBJECT_CLASS(TalvoPlayerAppController)
public:
    TalvoPlayerAppController() = default;
    void ShouldAttachRenderDelegate() override
    {
        if (uikit::Ref<uikit::Object> delegate = MakeOfferedRenderDelegate())
            SetRenderDelegate(delegate.Get());
    }
};
} // namespace

uikit::Class& TalvoPlayerAppController::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define("TalvoPlayerAppController", &TalvoAppController::StaticClass(),
                                                    uikit::FactoryFor<TalvoPlayerAppController>(),
                                                    [](uikit::Class::Definition&) {});
    return cls;
}

void SetPlayerPluginFiles(std::vector<std::string> files)
{
    gPluginFiles = std::move(files);
}

void InstallPlayerAppController()
{
    // Unless a test chose a controller of its own.
    TalvoPlayerAppController::StaticClass();
    if (std::string_view(ApplicationDelegateClassName) == "TalvoAppController")
        ApplicationDelegateClassName = "TalvoPlayerAppController";
}

void RemovePlayerAppController()
{
    if (std::string_view(ApplicationDelegateClassName) == "TalvoPlayerAppController")
        ApplicationDelegateClassName = "TalvoAppController";
}

void InstallPlayerErrorLogHandler()
{
    // The run's errors go to the error log when the program was given one (--error-log).
    if (IsPlayerErrorLogOpen())
        RegisterLogHandler(&AppendToPlayerErrorLog);
}

void RemovePlayerErrorLogHandler()
{
    UnregisterLogHandler(&AppendToPlayerErrorLog);
}

void InstallPlayerPluginLibraries()
{
    // Native plug-ins join before the application starts; they stay for the process.
    static bool s_PluginsLoaded = false;
    if (!s_PluginsLoaded)
    {
        s_PluginsLoaded = true;
        LoadNativePluginLibraries(gPluginFiles);
    }
}
