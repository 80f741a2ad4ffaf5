#include "Classes/Talvo/MediaShell.h"

#include "Classes/Talvo/AdViews.h"
#include "Classes/Talvo/CameraCapture.h"
#include "Classes/Talvo/FullScreenVideoPlayer.h"
#include "Classes/Talvo/VideoPlayer.h"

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
    FinishCurrentMoviePlayback();
    FinishCurrentAVKitPlayback();
}
