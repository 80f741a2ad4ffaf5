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
    CancelEnd();
    StopFrames();
}

void DrawVideoFrame(const uint8_t* bgra, uint32_t width, uint32_t height, size_t bytesPerRow, int64_t scalingMode,
                    uikit::Color background, double pointsToPixels, uikit::Image& image)
{
    const auto channel = [](float value) { return static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f); };
    const uint8_t fill[4] = {channel(background.r), channel(background.g), channel(background.b), channel(background.a)};
    for (size_t i = 0; i + 3 < image.rgba.size(); i += 4)
        std::copy(fill, fill + 4, &image.rgba[i]);
    if (bgra == nullptr || width == 0 || height == 0 || image.width == 0 || image.height == 0 ||
        image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4)
        return;
    const double W = image.width, H = image.height;
    double scaleX = 1, scaleY = 1;
    switch (scalingMode)
    {
    case kScalingModeNone: scaleX = scaleY = pointsToPixels; break;
    case kScalingModeAspectFill: scaleX = scaleY = std::max(W / width, H / height); break;
    case kScalingModeFill: scaleX = W / width; scaleY = H / height; break;
    default: scaleX = scaleY = std::min(W / width, H / height); break;
    }
    const double w = width * scaleX, h = height * scaleY;
    const double x0 = (W - w) / 2, y0 = (H - h) / 2;
    uint8_t* pixels = image.rgba.data();
    const size_t stride = static_cast<size_t>(image.width) * 4;
    uikit::ForEachScaledPixel(image.width, image.height, x0, y0, w, h, width, height,
                              [&](uint32_t x, uint32_t y, uint32_t sx, uint32_t sy)
                              {
                                  const uint8_t* texel = bgra + static_cast<size_t>(sy) * bytesPerRow + sx * 4;
                                  uint8_t* pixel = pixels + y * stride + static_cast<size_t>(x) * 4;
                                  pixel[0] = texel[2];
                                  pixel[1] = texel[1];
                                  pixel[2] = texel[0];
                                  pixel[3] = 255;
                              });
}

void MoviePlayerController::StartFrames()
{
    StopFrames();
    if ((m_MediaTypes & kMediaTypeVideo) == 0 || !m_URL->IsFileURL())
        return;
    m_Reader = std::make_unique<coremedia::VideoFrameReader>();
    std::string reason;
    if (!m_Reader->Open(m_URL->DecodedPath(), reason))
    {
        m_Reader.reset();
        return;
    }
    m_CurrentTime = m_NextTime = -1;
    m_HaveNext = false;
    m_ReaderEnded = false;
    m_FrameTimer = uikit::RunLoop::Main().ScheduleTimer(uikit::DisplayLink::kRefreshPeriod, true,
                                                        [this] { ShowFrameAtClock(); });
    ShowFrameAtClock();
}

void MoviePlayerController::StopFrames()
{
    if (m_FrameTimer)
        m_FrameTimer->Invalidate();
    m_FrameTimer = nullptr;
    m_Reader.reset();
}

void MoviePlayerController::ShowFrameAtClock()
{
    if (!m_Reader || m_State != kPlaybackStatePlaying)
        return;
    const double clock = CurrentPlaybackTime();
    // Decode up to the clock, keeping the newest frame at or before it.
    while (!m_ReaderEnded)
    {
        if (!m_HaveNext)
        {
            coremedia::Time pts;
            const bool read = m_Reader->ReadFrame(
                [this](uint32_t width, uint32_t height, size_t& bytesPerRow) -> uint8_t*
                {
                    m_NextWidth = width;
                    m_NextHeight = height;
                    bytesPerRow = static_cast<size_t>(width) * 4;
                    m_Next.resize(bytesPerRow * height);
                    return m_Next.data();
                },
                pts);
            if (!read)
            {
                m_ReaderEnded = true;
                break;
            }
            m_NextTime = coremedia::Seconds(pts);
            m_HaveNext = true;
        }
        if (m_NextTime > clock + 1e-6 && m_CurrentTime >= 0)
            break;
        std::swap(m_Current, m_Next);
        m_CurrentWidth = m_NextWidth;
        m_CurrentHeight = m_NextHeight;
        m_CurrentTime = m_NextTime;
        m_HaveNext = false;
    }
    if (m_CurrentTime < 0 || m_CurrentTime == m_ShownTime || !m_View)
        return;
    const double scale = uikit::Screen::Main() != nullptr ? uikit::Screen::Main()->Scale() : 1.0;
    const uikit::Rect bounds = m_View->Bounds();
    uikit::Image image;
    image.width = static_cast<uint32_t>(std::clamp(bounds.width * scale, 0.0, 16384.0));
    image.height = static_cast<uint32_t>(std::clamp(bounds.height * scale, 0.0, 16384.0));
    image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
    DrawVideoFrame(m_Current.data(), m_CurrentWidth, m_CurrentHeight, static_cast<size_t>(m_CurrentWidth) * 4,
                   m_ScalingMode, BackgroundView()->BackgroundColor(), scale, image);
    m_View->GetLayer()->SetContents(std::move(image));
    m_ShownTime = m_CurrentTime;
    ++m_ShownCount;
}

uikit::View* MoviePlayerController::GetView()
{
    if (!m_View)
    {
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
    if (m_Prepared || m_PrepareScheduled)
        return;
    m_PrepareScheduled = true;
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

    uikit::Ref<MoviePlayerController> keep(this);
    uikit::NotificationCenter& center = uikit::NotificationCenter::Default();
    center.Post(kSourceTypeAvailableNotification, this);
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
    if (m_Position >= Duration())
        m_Position = 0;
    const bool fromStart = m_Position <= 0;
    m_State = kPlaybackStatePlaying;
    m_StartedAt = uikit::CurrentTime();
    ScheduleEnd();
    if (fromStart || !m_Reader)
        StartFrames();
    else if (!m_FrameTimer)
        m_FrameTimer = uikit::RunLoop::Main().ScheduleTimer(uikit::DisplayLink::kRefreshPeriod, true,
                                                            [this] { ShowFrameAtClock(); });
}

void MoviePlayerController::Pause()
{
    m_PlayWhenPrepared = false;
    if (m_State != kPlaybackStatePlaying)
        return;
    m_Position = CurrentPlaybackTime();
    m_State = kPlaybackStatePaused;
    CancelEnd();
    if (m_FrameTimer)
        m_FrameTimer->Invalidate();
    m_FrameTimer = nullptr;
}

void MoviePlayerController::Stop()
{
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
    const double remaining = std::max(0.0, Duration() - m_Position);
    m_EndTimer = uikit::RunLoop::Main().ScheduleTimer(remaining, false, [this] {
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
    info->Set(kPlaybackDidFinishReasonUserInfoKey, uikit::MakeBox<int64_t>(reason));
    uikit::NotificationCenter::Default().Post(kPlaybackDidFinishNotification, this, info.Get());
}
} // namespace mediaplayer
