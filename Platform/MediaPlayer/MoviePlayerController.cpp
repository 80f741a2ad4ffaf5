/*
 * Plays one local movie against the main loop's clock. Preparation probes the file on a later loop
 * turn, records its tracks and posts notifications, and a Play that came too early is remembered
 * until then. While playing, the position is a stored offset plus the time since the start. A
 * one-shot timer announces the end, and a callback on each display refresh brings the decoded
 * frames up to that position. State, offset and start time have to change together, since both the
 * timer and the frames depend on them.
 */
#include "Platform/MediaPlayer/MoviePlayerController.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unistd.h>

namespace mediaplayer
{
const char* const kPlaybackDidFinishNotification = "MPMoviePlayerPlaybackDidFinishNotification";
const char* const kDidExitFullscreenNotification = "MPMoviePlayerDidExitFullscreenNotification";
const char* const kSourceTypeAvailableNotification = "MPMovieSourceTypeAvailableNotification";
const char* const kMediaTypesAvailableNotification = "MPMovieMediaTypesAvailableNotification";
const char* const kNaturalSizeAvailableNotification = "MPMovieNaturalSizeAvailableNotification";
const char* const kPlaybackDidFinishReasonUserInfoKey = "MPMoviePlayerPlaybackDidFinishReasonUserInfoKey";

uikit::Class& MoviePlayerController::StaticClass()
{
    // The function-local static defines the class once, on the first call, and registers the
    // methods that can be called by name.
    static uikit::Class& cls = uikit::Class::Define(
        "MPMoviePlayerController", &uikit::Object::StaticClass(), uikit::FactoryFor<MoviePlayerController>(),
        [](uikit::Class::Definition& d) {
            d.Method("prepareToPlay", &MoviePlayerController::PrepareToPlay);
            d.Method("play", &MoviePlayerController::Play);
            d.Method("pause", &MoviePlayerController::Pause);
            d.Method("stop", &MoviePlayerController::Stop);
        });
    return cls;
}

uikit::Ref<MoviePlayerController> MoviePlayerController::WithContentURL(uikit::URL* url)
{
    if (url == nullptr)
        return nullptr;
    auto player = uikit::New<MoviePlayerController>();
    player->m_URL = uikit::Ref<uikit::URL>(url);
    return player;
}

MoviePlayerController::~MoviePlayerController()
{
    // The end timer and the refresh callback both hold a bare this, so both have to be stopped
    // before the members go away.
    CancelEnd();
    StopFrames();
}

void DrawVideoFrame(const uint8_t* bgra, uint32_t width, uint32_t height, size_t bytesPerRow, int64_t scalingMode,
                    uikit::Color background, double pointsToPixels, uikit::Image& image)
{
    coremedia::DrawVideoFrame(bgra, width, height, bytesPerRow, PlacementOfScalingMode(scalingMode), background,
                              pointsToPixels, image);
}

coremedia::VideoPlacement PlacementOfScalingMode(int64_t scalingMode)
{
    switch (scalingMode)
    {
    case kScalingModeNone: return coremedia::VideoPlacement::OnePerPoint;
    case kScalingModeAspectFill: return coremedia::VideoPlacement::AspectFill;
    case kScalingModeFill: return coremedia::VideoPlacement::Fill;
    // Aspect fit also serves any value outside the known modes.
    default: return coremedia::VideoPlacement::AspectFit;
    }
}

void MoviePlayerController::StartFrames()
{
    // Closing first makes a restart decode from the beginning of the file again. Without a
    // decodable video track, or when opening fails, the clock and the end timer still run and only
    // the picture is missing.
    StopFrames();
    if ((m_MediaTypes & kMediaTypeVideo) == 0 || !m_URL->IsFileURL())
        return;
    std::string reason;
    if (!m_Frames.Open(m_URL->DecodedPath(), reason))
        return;
    m_Frames.RefreshEachFrame([this] { ShowFrameAtClock(); });
    // Shows the first frame at once instead of at the next refresh. It does nothing unless the
    // state is already playing, so Play sets that first.
    ShowFrameAtClock();
}

void MoviePlayerController::StopFrames()
{
    m_Frames.StopRefreshes();
    m_Frames.Close();
}

void MoviePlayerController::ShowFrameAtClock()
{
    if (!m_Frames.IsOpen() || m_State != kPlaybackStatePlaying)
        return;
    // Decode up to the clock, keeping the newest frame at or before it.
    if (!m_Frames.AdvanceTo(CurrentPlaybackTime()) || m_Frames.Time() == m_ShownTime || !m_View)
        return;
    m_View->GetLayer()->SetContents(coremedia::ViewImageOfFrame(m_Frames, m_View->Bounds().GetSize(),
                                                                PlacementOfScalingMode(m_ScalingMode),
                                                                BackgroundView()->BackgroundColor()));
    m_ShownTime = m_Frames.Time();
    ++m_ShownCount;
}

uikit::View* MoviePlayerController::GetView()
{
    if (!m_View)
    {
        // The view is made on first request, and until then no frame is drawn or counted.
        m_View = uikit::New<uikit::View>();
        m_View->AddSubview(BackgroundView());
    }
    return m_View.Get();
}

uikit::View* MoviePlayerController::BackgroundView()
{
    if (!m_Background)
    {
        m_Background = uikit::New<uikit::View>();
        m_Background->SetAutoresizingMask(uikit::kAutoresizingFlexibleWidth | uikit::kAutoresizingFlexibleHeight);
    }
    return m_Background.Get();
}

void MoviePlayerController::PrepareToPlay()
{
    // A call that is already scheduled or done is ignored, so the file is probed and announced
    // once at most.
    if (m_Prepared || m_PrepareScheduled)
        return;
    m_PrepareScheduled = true;
    // The captured reference keeps the player alive until the main loop gets to the task.
    uikit::Ref<MoviePlayerController> self(this);
    uikit::DispatchMainAsync([self] { self->Prepare(); });
}

void MoviePlayerController::Prepare()
{
    m_PrepareScheduled = false;
    std::string reason;
    const bool local = m_URL->IsFileURL();
    const std::string path = local ? m_URL->DecodedPath() : std::string();
    const bool readable = local && coremedia::ProbeMediaFile(path, m_Info, reason);
    // Set even when the probe failed, and before any notification, so that observers can already
    // ask for the duration or call Play. After a failure Play stops at the empty media types.
    m_Prepared = true;
    // A local file that exists is a file source even when it holds no media; streams are
    // not served here.
    m_SourceType = local && ::access(path.c_str(), R_OK) == 0 ? kSourceTypeFile : kSourceTypeUnknown;
    m_MediaTypes = kMediaTypeNone;
    if (readable)
    {
        for (const coremedia::TrackInfo& track : m_Info.tracks)
        {
            if (!track.decodable)
                continue;
            if (track.mediaType == coremedia::kMediaTypeVideo)
                m_MediaTypes |= kMediaTypeVideo;
            else if (track.mediaType == coremedia::kMediaTypeAudio)
                m_MediaTypes |= kMediaTypeAudio;
        }
        if (const coremedia::TrackInfo* video = m_Info.FirstTrackOfType(coremedia::kMediaTypeVideo))
            m_NaturalSize = {video->naturalWidth, video->naturalHeight};
    }
    else
        m_Info = coremedia::FileInfo();

    if (!local)
        m_RefusalReason = "only local movie files play";
    else if (!readable)
        m_RefusalReason = reason.empty() ? std::string("the file cannot be read") : reason;
    else if (m_MediaTypes == kMediaTypeNone)
        m_RefusalReason = "no video or audio track that can be decoded";
    else
        m_RefusalReason.clear();

    // An observer may drop its reference to the player during a post, and the members are still
    // used afterwards.
    uikit::Ref<MoviePlayerController> keep(this);
    uikit::NotificationCenter& center = uikit::NotificationCenter::Default();
    center.Post(kSourceTypeAvailableNotification, this);
    // An unreadable or remote address ends after the source type, while a readable file without
    // playable tracks also announces its media types before the error.
    if (m_SourceType == kSourceTypeUnknown)
    {
        PostFinished(kFinishReasonPlaybackError);
        return;
    }
    center.Post(kMediaTypesAvailableNotification, this);
    if (m_MediaTypes == kMediaTypeNone)
    {
        PostFinished(kFinishReasonPlaybackError);
        return;
    }
    if ((m_MediaTypes & kMediaTypeVideo) != 0)
        center.Post(kNaturalSizeAvailableNotification, this);
    // Looked at last because an observer may have called Pause or Stop during the posts, which
    // withdraws the waiting play.
    if (m_PlayWhenPrepared)
    {
        m_PlayWhenPrepared = false;
        Play();
    }
}

double MoviePlayerController::CurrentPlaybackTime() const
{
    if (m_State != kPlaybackStatePlaying)
        return m_Position;
    // With an offset of 2 s, started at 100 and asked at 103.5, this gives 5.5 s, capped at the
    // duration in case the end timer is late.
    return std::min(m_Position + (uikit::CurrentTime() - m_StartedAt), Duration());
}

void MoviePlayerController::Play()
{
    if (!m_Prepared)
    {
        m_PlayWhenPrepared = true;
        PrepareToPlay();
        return;
    }
    if (m_State == kPlaybackStatePlaying || m_MediaTypes == kMediaTypeNone)
        return;
    // After a natural end the offset equals the duration, so playing again starts over.
    if (m_Position >= Duration())
        m_Position = 0;
    const bool fromStart = m_Position <= 0;
    m_State = kPlaybackStatePlaying;
    m_StartedAt = uikit::CurrentTime();
    ScheduleEnd();
    // A start from 0 reopens the file, while a resume keeps the open decoder where it was and only
    // restarts the refreshes that Pause stopped.
    if (fromStart || !m_Frames.IsOpen())
        StartFrames();
    else if (!m_Frames.IsRefreshing())
        m_Frames.RefreshEachFrame([this] { ShowFrameAtClock(); });
}

void MoviePlayerController::Pause()
{
    m_PlayWhenPrepared = false;
    if (m_State != kPlaybackStatePlaying)
        return;
    // The position has to be taken before the state changes, because the clock is only added while
    // playing.
    m_Position = CurrentPlaybackTime();
    m_State = kPlaybackStatePaused;
    CancelEnd();
    m_Frames.StopRefreshes();
}

void MoviePlayerController::Stop()
{
    // Stopping also cancels a play still waiting for preparation, and it posts no finish
    // notification.
    m_PlayWhenPrepared = false;
    CancelEnd();
    StopFrames();
    m_State = kPlaybackStateStopped;
    m_Position = 0;
}

void MoviePlayerController::ExitFullscreen()
{
    uikit::Ref<MoviePlayerController> keep(this);
    uikit::NotificationCenter::Default().Post(kDidExitFullscreenNotification, this);
}

void MoviePlayerController::ScheduleEnd()
{
    CancelEnd();
    // A 10 s movie resumed at 4 s gets a 6 s timer.
    const double remaining = std::max(0.0, Duration() - m_Position);
    m_EndTimer = uikit::RunLoop::Main().ScheduleTimer(remaining, false, [this] {
        // Observers of the finish may release the player, so it is held until the callback
        // returns. Position and state are settled before the post, which lets an observer call
        // Play again at once.
        uikit::Ref<MoviePlayerController> keep(this);
        m_EndTimer = nullptr;
        m_Position = Duration();
        m_State = kPlaybackStateStopped;
        PostFinished(kFinishReasonPlaybackEnded);
    });
}

void MoviePlayerController::CancelEnd()
{
    if (m_EndTimer)
        m_EndTimer->Invalidate();
    m_EndTimer = nullptr;
}

void MoviePlayerController::PostFinished(int64_t reason)
{
    auto info = uikit::New<uikit::Dictionary>();
    // The reason travels boxed in the user info under its own key, for a natural end and an error
    // alike.
    info->Set(kPlaybackDidFinishReasonUserInfoKey, uikit::MakeBox<int64_t>(reason));
    uikit::NotificationCenter::Default().Post(kPlaybackDidFinishNotification, this, info.Get());
}
} // namespace mediaplayer
