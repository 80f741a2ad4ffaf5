#include "Classes/Talvo/MediaShell.h"

#include "Classes/Talvo/AdViews.h"
#include "Classes/Talvo/FullScreenVideoPlayer.h"

void InstallMediaShellServices(bool install)
{
    if (install)
    {
        RegisterAdClasses();
        RegisterFullScreenVideoClasses();
        SetTalvoAdEvents(DefaultTalvoAdEvents());
        return;
    }
    FinishCurrentMoviePlayback();
}
