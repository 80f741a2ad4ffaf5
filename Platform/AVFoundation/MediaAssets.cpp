/*
 * Models media playback by the clock: assets probe their files on a background queue, items turn
 * the result into a ready or failed status, and a player works out its position from elapsed time
 * and rate. A load moves the asset from unknown through loading to loaded or failed under its
 * mutex, then completions return to the main thread. Attaching an item to a player starts that
 * chain, and observers hear of its status through the key-value code here. A single timer marks
 * the end of the item and must be set again whenever position, rate or item changes.
 */
#include "Platform/AVFoundation/MediaAssets.h"

#include <algorithm>
#include <map>

namespace avfoundation
{
const char* const kKeyValueChangeNewKey = "new";
const char* const kErrorDomain = "AVFoundationErrorDomain";
const char* const kAudioSessionRouteChangeNotification = "AVAudioSessionRouteChangeNotification";
const char* const kPlayerItemDidPlayToEndTimeNotification = "AVPlayerItemDidPlayToEndTimeNotification";
const char* const kLayerVideoGravityResize = "AVLayerVideoGravityResize";
const char* const kLayerVideoGravityResizeAspect = "AVLayerVideoGravityResizeAspect";
const char* const kLayerVideoGravityResizeAspectFill = "AVLayerVideoGravityResizeAspectFill";

namespace
{
// Takes the place of a missing value in a change dictionary. The class has no factory; the one
// instance comes from NullObject, so it can be recognised by its address.
class Null : public uikit::Object
{
    UIKIT_OBJECT_CLASS(Null)
};

uikit::Class& Null::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define("NSNull", &uikit::Object::StaticClass(), nullptr, nullptr);
    return cls;
}

// Guards the stream table, which is read on the loading queue while other threads may change it.
std::mutex gStreamMutex;
std::map<std::string, std::string, std::less<>> gStreamSources;

// Assets read their files here, off the main thread; the queue lives for the process.
uikit::OperationQueue& LoadingQueue()
{
    static uikit::OperationQueue* queue = [] {
        uikit::Ref<uikit::OperationQueue> q = uikit::New<uikit::OperationQueue>();
        q->SetName("media asset loading");
        // One at a time: a second request for an asset then always finds the first one done.
        q->SetMaxConcurrentOperationCount(1);
        // This extra reference is never released, so the queue outlives the local one that made
        // it.
        q->Retain();
        return q.Get();
    }();
    return *queue;
}

uikit::Ref<uikit::Error> MediaError(int64_t code, const char* description, const std::string& reason)
{
    auto error = uikit::New<uikit::Error>(kErrorDomain, code, description);
    error->SetLocalizedFailureReason(reason);
    return error;
}

// Ticks per second for player times, giving nanosecond steps; the value still fits a signed 32-bit
// integer.
constexpr int32_t kPlayerTimescale = 1000000000;
} // namespace

uikit::Object* NullObject()
{
    static Null* null = [] {
        uikit::Ref<Null> n = uikit::New<Null>();
        n->Retain();
        return n.Get();
    }();
    return null;
}

// ---- Key-value observation -------------------------------------------------------------

void ObservableObject::AddObserver(uikit::Object* observer, std::string_view keyPath, uint64_t options,
                                   void* context)
{
    if (observer == nullptr)
        return;
    // The entry is stored before the initial call, so an observer can already remove itself from
    // inside it. The observer is held as a plain pointer and has to be removed before it is
    // destroyed.
    m_Observations.push_back({observer, std::string(keyPath), options, context});
    if ((options & kKeyValueObservingOptionInitial) != 0)
        Notify(observer, std::string(keyPath), context);
}

void ObservableObject::RemoveObserver(const uikit::Object* observer, std::string_view keyPath)
{
    // Only the first match goes, so an observer added twice for a key needs two removals. Removing
    // one that is not there does nothing.
    auto it = std::find_if(m_Observations.begin(), m_Observations.end(), [&](const Observation& o) {
        return o.observer == observer && o.keyPath == keyPath;
    });
    if (it != m_Observations.end())
        m_Observations.erase(it);
}

void ObservableObject::DidChangeValueForKey(std::string_view keyPath)
{
    // An observer may remove itself (or others) while it is told.
    const std::vector<Observation> observations = m_Observations;
    for (const Observation& o : observations)
    {
        if (o.keyPath != keyPath)
            continue;
        // The copy may still list observers removed by an earlier call in this loop, and their
        // pointers may be dead, so each is looked up in the live list before use. Observers added
        // during the loop wait for the next change.
        const bool stillObserving = std::any_of(m_Observations.begin(), m_Observations.end(), [&](const Observation& c) {
            return c.observer == o.observer && c.keyPath == o.keyPath;
        });
        if (stillObserving)
            Notify(o.observer, o.keyPath, o.context);
    }
}

void ObservableObject::Notify(const uikit::Object* observer, const std::string& keyPath, void* context)
{
    auto change = uikit::New<uikit::Dictionary>();
    // The value is read when the observer is told, so if an earlier observer changed it again,
    // later ones get the newest value.
    uikit::Ref<uikit::Object> value = ValueForKey(keyPath);
    // A null value is replaced by the null object, so the "new" entry is always present.
    change->Set(kKeyValueChangeNewKey, value ? value : uikit::Ref<uikit::Object>(NullObject()));
    // An observer may drop the last reference to this object during the call.
    uikit::Ref<ObservableObject> keep(this);
    uikit::Send<void(const std::string&, uikit::Object*, uikit::Dictionary*, void*)>(
        observer, "observeValueForKeyPath:ofObject:change:context:", keyPath, this, change.Get(), context);
}

// ---- Assets ------------------------------------------------------------------------------

void SetStreamSource(std::string_view url, std::string path)
{
    std::lock_guard<std::mutex> lock(gStreamMutex);
    // Setting a URL again replaces its path.
    gStreamSources[std::string(url)] = std::move(path);
}

void ClearStreamSources()
{
    std::lock_guard<std::mutex> lock(gStreamMutex);
    gStreamSources.clear();
}

uikit::Class& AssetTrack::StaticClass()
{
    static uikit::Class& cls =
        uikit::Class::Define("AVAssetTrack", &uikit::Object::StaticClass(), uikit::FactoryFor<AssetTrack>(), nullptr);
    return cls;
}

uikit::Class& URLAsset::StaticClass()
{
    static uikit::Class& cls =
        uikit::Class::Define("AVURLAsset", &uikit::Object::StaticClass(), uikit::FactoryFor<URLAsset>(), nullptr);
    return cls;
}

uikit::Ref<URLAsset> URLAsset::WithURL(uikit::URL* url)
{
    if (url == nullptr)
        return nullptr;
    auto asset = uikit::New<URLAsset>();
    asset->m_URL = uikit::Ref<uikit::URL>(url);
    return asset;
}

std::string URLAsset::FilePath() const
{
    if (m_URL->IsFileURL())
        return m_URL->DecodedPath();
    std::lock_guard<std::mutex> lock(gStreamMutex);
    // The lookup needs the exact absolute URL text. An unregistered URL gives an empty path, which
    // Load reports as an unsupported URL.
    auto it = gStreamSources.find(m_URL->AbsoluteString());
    return it != gStreamSources.end() ? it->second : std::string();
}

void URLAsset::LoadValuesAsynchronouslyForKeys(std::vector<std::string> keys, std::function<void()> completion)
{
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Only the call that finds the status unknown starts the read. Later calls, even after a
        // failure, just queue their completion behind it, so a file is probed at most once per
        // asset.
        if (m_Status == kKeyValueStatusUnknown)
        {
            m_Status = kKeyValueStatusLoading;
            start = true;
        }
    }
    // The block holds a reference, so the asset survives until its load has run even if every
    // other owner lets go.
    uikit::Ref<URLAsset> self(this);
    LoadingQueue().AddOperationWithBlock([self, start, completion = std::move(completion)] {
        if (start)
            self->Load();
        // Completions go through the main queue even when the asset was loaded long ago, so they
        // do not run inside the call that asked for them.
        if (completion)
            uikit::DispatchMainAsync(completion);
    });
}

void URLAsset::Load()
{
    // The slow file work runs without m_Mutex, so status queries on the main thread are not held
    // up by it.
    const std::string path = FilePath();
    coremedia::FileInfo info;
    std::string reason;
    uikit::Ref<uikit::Error> error;
    if (path.empty())
        error = uikit::New<uikit::Error>(uikit::kURLErrorDomain, uikit::kURLErrorUnsupportedURL,
                                         uikit::kUnsupportedURLDescription);
    else if (!coremedia::ProbeMediaFile(path, info, reason))
        error = MediaError(kErrorFileFormatNotRecognized, "Cannot Open", reason);
    std::vector<uikit::Ref<AssetTrack>> tracks;
    // The tracks must be built before info is moved into the member below.
    for (const coremedia::TrackInfo& track : info.tracks)
        tracks.push_back(uikit::New<AssetTrack>(this, track));
    // Everything is published under one lock, so whoever sees the loaded status also sees the
    // matching info and tracks.
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Info = std::move(info);
    m_Tracks = std::move(tracks);
    m_Error = std::move(error);
    m_Status = m_Error ? kKeyValueStatusFailed : kKeyValueStatusLoaded;
}

int64_t URLAsset::StatusOfValueForKey(std::string_view key, uikit::Ref<uikit::Error>* error) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Other keys need nothing from the file: they count as loaded once a load has been requested,
    // even if it fails, and the error argument is not written.
    if (key != "tracks" && key != "playable" && key != "duration")
        return m_Status == kKeyValueStatusUnknown ? kKeyValueStatusUnknown : kKeyValueStatusLoaded;
    // Outside the failed state the caller's error is cleared, so an old one cannot be mistaken for
    // a new failure.
    if (error != nullptr)
        *error = m_Status == kKeyValueStatusFailed ? m_Error : nullptr;
    return m_Status;
}

bool URLAsset::IsPlayable() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Status == kKeyValueStatusLoaded && m_Info.Playable();
}

coremedia::Time URLAsset::Duration() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Until the load has succeeded the duration is the invalid time, which callers must test
    // before converting to seconds.
    return m_Status == kKeyValueStatusLoaded ? m_Info.duration : coremedia::kTimeInvalid;
}

std::vector<uikit::Ref<AssetTrack>> URLAsset::TracksWithMediaType(std::string_view mediaType) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::vector<uikit::Ref<AssetTrack>> out;
    // The list is empty until the load is done, and matches keep the order of the probed tracks.
    for (const uikit::Ref<AssetTrack>& track : m_Tracks)
        if (track->MediaType() == mediaType)
            out.push_back(track);
    return out;
}

// ---- Audio -------------------------------------------------------------------------------

uikit::Class& AudioMixInputParameters::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define("AVMutableAudioMixInputParameters", &uikit::Object::StaticClass(),
                                                    uikit::FactoryFor<AudioMixInputParameters>(), nullptr);
    return cls;
}

uikit::Class& AudioMix::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define("AVMutableAudioMix", &uikit::Object::StaticClass(),
                                                    uikit::FactoryFor<AudioMix>(), nullptr);
    return cls;
}

uikit::Class& AudioSession::StaticClass()
{
    static uikit::Class& cls =
        uikit::Class::Define("AVAudioSession", &uikit::Object::StaticClass(), nullptr, nullptr);
    return cls;
}

AudioSession& AudioSession::SharedInstance()
{
    static AudioSession* session = [] {
        uikit::Ref<AudioSession> s = uikit::Ref<AudioSession>::Adopt(new AudioSession());
        s->Retain();
        return s.Get();
    }();
    return *session;
}

bool AudioSession::SetActive(bool active)
{
    // The flag is only recorded, and the call reports success for either value.
    m_Active = active;
    return true;
}

void AudioSession::ChangeRoute()
{
    uikit::NotificationCenter::Default().Post(kAudioSessionRouteChangeNotification, this);
}

// ---- Items -------------------------------------------------------------------------------

uikit::Class& PlayerItem::StaticClass()
{
    static uikit::Class& cls =
        uikit::Class::Define("AVPlayerItem", &uikit::Object::StaticClass(), uikit::FactoryFor<PlayerItem>(), nullptr);
    return cls;
}

uikit::Ref<PlayerItem> PlayerItem::WithAsset(URLAsset* asset)
{
    if (asset == nullptr)
        return nullptr;
    auto item = uikit::New<PlayerItem>();
    item->m_Asset = uikit::Ref<URLAsset>(asset);
    return item;
}

coremedia::Time PlayerItem::Duration() const
{
    // The item's own status decides, not the asset's: an asset may be loaded while the item still
    // waits for its turn on the main queue.
    return m_Status == kPlayerItemStatusReadyToPlay ? m_Asset->Duration() : coremedia::kTimeInvalid;
}

uikit::Ref<uikit::Object> PlayerItem::ValueForKey(std::string_view keyPath) const
{
    // Only "status" has a value here, so an observer of another key is handed the null object.
    if (keyPath == "status")
        return uikit::MakeBox<int64_t>(m_Status);
    return nullptr;
}

void PlayerItem::Attach()
{
    // An item that is already settled, or has a check pending, is left alone, so attaching it
    // again does not repeat the status change.
    if (m_Status != kPlayerItemStatusUnknown || m_ReadyScheduled)
        return;
    m_ReadyScheduled = true;
    uikit::Ref<PlayerItem> self(this);
    // The check is put off to the main queue, which lets the caller add observers after making the
    // player and still hear the change.
    uikit::DispatchMainAsync([self] { self->BecomeReady(); });
}

void PlayerItem::BecomeReady()
{
    m_ReadyScheduled = false;
    uikit::Ref<uikit::Error> error;
    // Fills error only if the asset failed to load; that decides which error the item reports
    // below.
    const int64_t assetStatus = m_Asset->StatusOfValueForKey("tracks", &error);
    if (assetStatus == kKeyValueStatusLoading || assetStatus == kKeyValueStatusUnknown)
    {
        // Not read yet: ask again once the asset is.
        m_ReadyScheduled = true;
        uikit::Ref<PlayerItem> self(this);
        // The completion runs on the main thread after the load, when the asset is either loaded
        // or failed, so the second pass goes on to settle the item.
        m_Asset->LoadValuesAsynchronouslyForKeys({"tracks", "playable"}, [self] { self->BecomeReady(); });
        return;
    }
    if (assetStatus == kKeyValueStatusLoaded && m_Asset->IsPlayable())
        m_Status = kPlayerItemStatusReadyToPlay;
    else
    {
        m_Status = kPlayerItemStatusFailed;
        // A failed load passes on its own error; a file that loaded but cannot be played gets the
        // decode error.
        m_Error = error ? error : MediaError(kErrorDecodeFailed, "Cannot Decode", "The media has no playable track.");
    }
    // Status and error are both in place before observers are told, since they may read them at
    // once.
    DidChangeValueForKey("status");
}

// ---- Player ------------------------------------------------------------------------------

uikit::Class& Player::StaticClass()
{
    static uikit::Class& cls =
        uikit::Class::Define("AVPlayer", &uikit::Object::StaticClass(), uikit::FactoryFor<Player>(), nullptr);
    return cls;
}

uikit::Ref<Player> Player::WithPlayerItem(PlayerItem* item)
{
    auto player = uikit::New<Player>();
    player->m_Item = uikit::Ref<PlayerItem>(item);
    player->m_BaseClock = uikit::CurrentTime();
    // A player may be made without an item; its position and duration then read as zero.
    if (item != nullptr)
        item->Attach();
    return player;
}

Player::~Player()
{
    // The end timer's callback holds a plain pointer to the player, so it must not outlive it.
    CancelEnd();
}

uikit::Ref<uikit::Object> Player::ValueForKey(std::string_view keyPath) const
{
    if (keyPath == "currentItem")
        return m_Item;
    return nullptr;
}

void Player::ReplaceCurrentItemWithPlayerItem(PlayerItem* item)
{
    // Setting the same item again neither rewinds it nor tells observers.
    if (m_Item.Get() == item)
        return;
    // The old timer goes first, since it would otherwise announce the end of the new item at the
    // old item's time. The rate is kept across the change.
    CancelEnd();
    m_Item = uikit::Ref<PlayerItem>(item);
    Rebase(0);
    if (item != nullptr)
        item->Attach();
    DidChangeValueForKey("currentItem");
    // Scheduling comes after the observers, so it uses any rate or position they have just set.
    ScheduleEnd();
}

double Player::DurationSeconds() const
{
    if (!m_Item)
        return 0;
    const coremedia::Time duration = m_Item->Duration();
    // No item, an item that is not ready and a duration that is not numeric all give 0, which also
    // holds the position at 0.
    return coremedia::IsNumeric(duration) ? coremedia::Seconds(duration) : 0;
}

double Player::CurrentSeconds() const
{
    double seconds = m_BaseSeconds;
    // With a base of 10 s set 4 s ago at rate 0.5, the position is 12 s. The clock counts only
    // while the item is ready.
    if (m_Rate != 0 && m_Item && m_Item->Status() == kPlayerItemStatusReadyToPlay)
        seconds += (uikit::CurrentTime() - m_BaseClock) * m_Rate;
    // Keeping the upper bound at zero or more meets std::clamp's demand that the bounds be in
    // order.
    return std::clamp(seconds, 0.0, std::max(DurationSeconds(), 0.0));
}

coremedia::Time Player::CurrentTime() const
{
    if (!m_Item)
        return coremedia::kTimeZero;
    return coremedia::MakeTimeWithSeconds(CurrentSeconds(), kPlayerTimescale);
}

void Player::Rebase(double seconds)
{
    // Position and clock reading form a pair and must change together, or the elapsed time would
    // be added to the wrong base.
    m_BaseSeconds = seconds;
    m_BaseClock = uikit::CurrentTime();
}

void Player::SetRate(float rate)
{
    // The position is fixed at the old rate before the new one applies. After 4 s at rate 1,
    // switching to 2 continues from 4 s; without this step it would jump to 8 s.
    Rebase(CurrentSeconds());
    m_Rate = rate;
    ScheduleEnd();
}

void Player::SeekToTime(coremedia::Time time)
{
    Rebase(coremedia::IsNumeric(time) ? std::max(0.0, coremedia::Seconds(time)) : 0);
    // A seek past the end stops at the duration, which is 0 while the item is not ready.
    m_BaseSeconds = std::min(m_BaseSeconds, std::max(DurationSeconds(), 0.0));
    ScheduleEnd();
}

void Player::ScheduleEnd()
{
    CancelEnd();
    // Only forward playback of a ready item reaches an end, and this test also keeps the division
    // below away from a rate of zero.
    if (m_Rate <= 0 || !m_Item || m_Item->Status() != kPlayerItemStatusReadyToPlay)
        return;
    // A 60 s item at 45 s with rate 1.5 has 10 s of real time left. At the end already, the delay
    // is 0.
    const double remaining = std::max(0.0, (DurationSeconds() - CurrentSeconds()) / m_Rate);
    m_EndTimer = uikit::RunLoop::Main().ScheduleTimer(remaining, false, [this] {
        // A receiver of the notification may release the player, so it is held until the callback
        // finishes.
        uikit::Ref<Player> keep(this);
        // Cleared before the notification, so a receiver that seeks or sets the rate can install a
        // new timer that is not lost afterwards.
        m_EndTimer = nullptr;
        // The player stops at the end of its item.
        Rebase(DurationSeconds());
        // The rate is zeroed before posting: a receiver sees a stopped player, and a rate it sets
        // to loop the item stays in force.
        m_Rate = 0;
        // The local reference keeps the finished item alive if a receiver replaces the current one
        // during the post.
        uikit::Ref<PlayerItem> item = m_Item;
        uikit::NotificationCenter::Default().Post(kPlayerItemDidPlayToEndTimeNotification, item.Get());
    });
}

void Player::CancelEnd()
{
    // Having no timer is fine here, so callers can cancel without checking.
    if (m_EndTimer)
        m_EndTimer->Invalidate();
    m_EndTimer = nullptr;
}

// ---- Layer -------------------------------------------------------------------------------

uikit::Class& PlayerLayer::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define("AVPlayerLayer", &uikit::Layer::StaticClass(),
                                                    uikit::FactoryFor<PlayerLayer>(), nullptr);
    return cls;
}
} // namespace avfoundation
