#include "Classes/Talvo/MediaShell.h"

#include "Classes/Talvo/AdViews.h"
#include "Classes/Talvo/CameraCapture.h"
#include "Classes/Talvo/FullScreenVideoPlayer.h"
#include "Classes/Talvo/VideoPlayer.h"
#include "Classes/TalvoEngineEntries.h"

void InstallMediaShellServices(bool install)
{
    if (install)
    {
        RegisterAdClasses();
        RegisterFullScreenVideoClasses();
        RegisterVideoPlayerClasses();
        RegisterCameraCaptureClasses();
        SetTalvoAdEvents(DefaultTalvoAdEvents());
        return;
    }
    // The engine has shut down by now: a movie still playing goes without resuming it.
    const TalvoEngineEntries entries = GetTalvoEngineEntries();
    TalvoEngineEntries withoutPause = entries;
    withoutPause.setPaused = nullptr;
    SetTalvoEngineEntries(withoutPause);
    FinishCurrentMoviePlayback();
    FinishCurrentAVKitPlayback();
    SetTalvoEngineEntries(entries);
}
