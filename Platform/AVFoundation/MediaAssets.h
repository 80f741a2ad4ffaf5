#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/CoreMedia/CoreMedia.h"
#include "Platform/CoreMedia/MediaFile.h"
#include "Platform/UIKit/QuartzCore.h"
#include "Platform/UIKit/UIKit.h"

// Assets, player items and the player in place of the platform's: an asset's tracks and
// playability are read off the main thread from the movie file (local files, or streams
// that tests map to a file), its completion comes on the main queue; an item becomes ready
// once a player holds it; the player's time follows the layer's clock at its rate and the
// item's end is announced when the clock reaches it. Sound is not played here (no audio
// output yet): audio mixes are recorded. Key-value observation covers the keys the shell
// observes ("status" of an item, "currentItem" of a player).
namespace avfoundation
{
// ---- Key-value observation -------------------------------------------------------------

enum : uint64_t
{
    kKeyValueObservingOptionNew = 1,
    kKeyValueObservingOptionOld = 2,
    kKeyValueObservingOptionInitial = 4,
};
extern const char* const kKeyValueChangeNewKey; // "new"

// The object standing for "no value" in collections and changes ("NSNull").
uikit::Object* NullObject();

// Observers get "observeValueForKeyPath:ofObject:change:context:" (const std::string&,
// uikit::Object*, uikit::Dictionary*, void*). Observers are not retained.
class ObservableObject : public uikit::Object
{
public:
    void AddObserver(uikit::Object* observer, std::string_view keyPath, uint64_t options, void* context);
    void RemoveObserver(const uikit::Object* observer, std::string_view keyPath);
    size_t ObservationCount() const { return m_Observations.size(); }

protected:
    // The current value of an observed key (null: NullObject()).
    virtual uikit::Ref<uikit::Object> ValueForKey(std::string_view keyPath) const = 0;
    void DidChangeValueForKey(std::string_view keyPath);

private:
    void Notify(const uikit::Object* observer, const std::string& keyPath, void* context);
    struct Observation
    {
        const uikit::Object* observer;
        std::string keyPath;
        uint64_t options;
        void* context;
    };
    std::vector<Observation> m_Observations;
};

// ---- Errors ------------------------------------------------------------------------------

extern const char* const kErrorDomain; // "AVFoundationErrorDomain"
constexpr int64_t kErrorFileFormatNotRecognized = -11828;
constexpr int64_t kErrorDecodeFailed = -11821;
constexpr int64_t kErrorOperationNotAllowed = -11836;

// ---- Assets ------------------------------------------------------------------------------

enum : int64_t
{
    kKeyValueStatusUnknown = 0,
    kKeyValueStatusLoading = 1,
    kKeyValueStatusLoaded = 2,
    kKeyValueStatusFailed = 3,
    kKeyValueStatusCancelled = 4,
};

// A non-file address read from a local file instead (tests stand in for a server with it).
void SetStreamSource(std::string_view url, std::string path);
void ClearStreamSources();

class AssetTrack : public uikit::Object
{
    UIKIT_OBJECT_CLASS(AssetTrack)
public:
    AssetTrack() = default;
    AssetTrack(const uikit::Object* asset, const coremedia::TrackInfo& info) : m_Asset(asset), m_Info(info) {}
    int32_t TrackID() const { return m_Info.trackID; }
    const std::string& MediaType() const { return m_Info.mediaType; }
    uikit::Size NaturalSize() const { return {m_Info.naturalWidth, m_Info.naturalHeight}; }
    float NominalFrameRate() const { return static_cast<float>(m_Info.nominalFrameRate); }
    // The asset the track belongs to (not retained).
    const uikit::Object* Asset() const { return m_Asset; }

private:
    const uikit::Object* m_Asset = nullptr;
    coremedia::TrackInfo m_Info;
};

class URLAsset : public uikit::Object
{
    UIKIT_OBJECT_CLASS(URLAsset)
public:
    URLAsset() = default;
    // Null for a null address.
    static uikit::Ref<URLAsset> WithURL(uikit::URL* url);

    uikit::URL* GetURL() const { return m_URL.Get(); }
    // The file the asset reads: a file address's path or a stream's mapped file; empty when
    // there is none.
    std::string FilePath() const;

    // Reads the file on a worker thread; the completion runs on the main queue. The keys
    // "tracks", "duration" and "playable" are read; others load at once.
    void LoadValuesAsynchronouslyForKeys(std::vector<std::string> keys, std::function<void()> completion);
    int64_t StatusOfValueForKey(std::string_view key, uikit::Ref<uikit::Error>* error) const;
    bool IsPlayable() const;
    coremedia::Time Duration() const;
    std::vector<uikit::Ref<AssetTrack>> TracksWithMediaType(std::string_view mediaType) const;

private:
    void Load();

    uikit::Ref<uikit::URL> m_URL;
    mutable std::mutex m_Mutex;
    int64_t m_Status = kKeyValueStatusUnknown;
    uikit::Ref<uikit::Error> m_Error;
    coremedia::FileInfo m_Info;
    std::vector<uikit::Ref<AssetTrack>> m_Tracks;
};

// ---- Audio mixes and the audio session -----------------------------------------------------

class AudioMixInputParameters : public uikit::Object
{
    UIKIT_OBJECT_CLASS(AudioMixInputParameters)
public:
    int32_t TrackID() const { return m_TrackID; }
    void SetTrackID(int32_t id) { m_TrackID = id; }
    float Volume() const { return m_Volume; }
    const coremedia::Time& VolumeTime() const { return m_Time; }
    void SetVolumeAtTime(float volume, coremedia::Time time)
    {
        m_Volume = volume;
        m_Time = time;
    }

private:
    int32_t m_TrackID = 0;
    float m_Volume = 1;
    coremedia::Time m_Time = coremedia::kTimeZero;
};

class AudioMix : public uikit::Object
{
    UIKIT_OBJECT_CLASS(AudioMix)
public:
    const std::vector<uikit::Ref<AudioMixInputParameters>>& InputParameters() const { return m_Inputs; }
    void SetInputParameters(std::vector<uikit::Ref<AudioMixInputParameters>> inputs) { m_Inputs = std::move(inputs); }

private:
    std::vector<uikit::Ref<AudioMixInputParameters>> m_Inputs;
};

extern const char* const kAudioSessionRouteChangeNotification; // "AVAudioSessionRouteChangeNotification"

class AudioSession : public uikit::Object
{
    UIKIT_OBJECT_CLASS(AudioSession)
public:
    static AudioSession& SharedInstance();
    bool SetActive(bool active);
    bool IsActive() const { return m_Active; }
    // The output route changed (tests and hosts): posts the route-change notification.
    void ChangeRoute();

private:
    bool m_Active = false;
};

// ---- Items and the player ------------------------------------------------------------------

extern const char* const kPlayerItemDidPlayToEndTimeNotification; // "AVPlayerItemDidPlayToEndTimeNotification"

enum : int64_t
{
    kPlayerItemStatusUnknown = 0,
    kPlayerItemStatusReadyToPlay = 1,
    kPlayerItemStatusFailed = 2,
};

class PlayerItem : public ObservableObject
{
    UIKIT_OBJECT_CLASS(PlayerItem)
public:
    PlayerItem() = default;
    static uikit::Ref<PlayerItem> WithAsset(URLAsset* asset);

    URLAsset* Asset() const { return m_Asset.Get(); }
    int64_t Status() const { return m_Status; }
    uikit::Error* GetError() const { return m_Error.Get(); }
    // Invalid until the item is ready.
    coremedia::Time Duration() const;
    AudioMix* GetAudioMix() const { return m_Mix.Get(); }
    void SetAudioMix(AudioMix* mix) { m_Mix = uikit::Ref<AudioMix>(mix); }

protected:
    uikit::Ref<uikit::Object> ValueForKey(std::string_view keyPath) const override;

private:
    friend class Player;
    // A player holds the item: it becomes ready (or fails) on the next main-queue turn.
    void Attach();
    void BecomeReady();

    uikit::Ref<URLAsset> m_Asset;
    int64_t m_Status = kPlayerItemStatusUnknown;
    uikit::Ref<uikit::Error> m_Error;
    uikit::Ref<AudioMix> m_Mix;
    bool m_ReadyScheduled = false;
};

class Player : public ObservableObject
{
    UIKIT_OBJECT_CLASS(Player)
public:
    Player() = default;
    ~Player() override;
    static uikit::Ref<Player> WithPlayerItem(PlayerItem* item);

    PlayerItem* CurrentItem() const { return m_Item.Get(); }
    void ReplaceCurrentItemWithPlayerItem(PlayerItem* item);
    float Rate() const { return m_Rate; }
    void SetRate(float rate);
    void Play() { SetRate(1); }
    void Pause() { SetRate(0); }
    // The item's time: where the clock has taken it since the last change, within the
    // item's duration (nanosecond timescale).
    coremedia::Time CurrentTime() const;
    void SeekToTime(coremedia::Time time);
    bool AllowsExternalPlayback() const { return m_AllowsExternalPlayback; }
    void SetAllowsExternalPlayback(bool allows) { m_AllowsExternalPlayback = allows; }

protected:
    uikit::Ref<uikit::Object> ValueForKey(std::string_view keyPath) const override;

private:
    friend class PlayerItem;
    double CurrentSeconds() const;
    double DurationSeconds() const;
    void Rebase(double seconds);
    void ScheduleEnd();
    void CancelEnd();

    uikit::Ref<PlayerItem> m_Item;
    float m_Rate = 0;
    double m_BaseSeconds = 0;
    double m_BaseClock = 0;
    bool m_AllowsExternalPlayback = true;
    uikit::Ref<uikit::Timer> m_EndTimer;
};

// ---- The player's layer ------------------------------------------------------------------

extern const char* const kLayerVideoGravityResize;           // "AVLayerVideoGravityResize"
extern const char* const kLayerVideoGravityResizeAspect;     // "AVLayerVideoGravityResizeAspect"
extern const char* const kLayerVideoGravityResizeAspectFill; // "AVLayerVideoGravityResizeAspectFill"

class PlayerLayer : public uikit::Layer
{
    UIKIT_OBJECT_CLASS(PlayerLayer)
public:
    Player* GetPlayer() const { return m_Player.Get(); }
    void SetPlayer(Player* player) { m_Player = uikit::Ref<Player>(player); }
    const std::string& VideoGravity() const { return m_Gravity; }
    void SetVideoGravity(std::string gravity) { m_Gravity = std::move(gravity); }

private:
    uikit::Ref<Player> m_Player;
    std::string m_Gravity = kLayerVideoGravityResizeAspect;
};
} // namespace avfoundation
