#include "Classes/Talvo/MediaShell.h"

#include "Classes/Talvo/AdViews.h"
#include "Classes/Talvo/FullScreenVideoPlayer.h"
#include "Classes/Talvo/VideoPlayer.h"

void InstallMediaShellServices(bool install)
{
    if (install)
    {
        RegisterAdClasses();
        RegisterFullScreenVideoClasses();
        RegisterVideoPlayerClasses();
        SetTalvoAdEvents(DefaultTalvoAdEvents());
        return;
    }
    FinishCurrentMoviePlayback();
    FinishCurrentAVKitPlayback();
}
