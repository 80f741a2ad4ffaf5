#pragma once

// One connection's delivery, below the peer's connections and above its socket: messages go
// out as each send asks (unreliable, unreliable sequenced, reliable, reliable ordered, reliable
// sequenced), share datagrams, and a message larger than a datagram is split into fragments and
// put back together on arrival. Reliable messages are acknowledged and resent after a timeout
// that follows the measured round trip (smoothed, with its variance, between a floor and a
// ceiling), or at once when later datagrams were acknowledged past them; the send window grows
// while messages get through and halves when they are lost. Everything a remote sends is
// checked against the bytes there and bounded: the receive window, the bytes held back for
// ordering and reassembly, the fragment counts and the size of a whole message.
//
// No socket and no clock of its own: datagrams leave through the sink, whole messages come
// back through it, and the caller passes the time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <vector>

#include "Platform/RakNet/RakPeer.h"

namespace RakNet
{
// Microseconds on the steady clock.
typedef uint64_t DeliveryTime;
DeliveryTime DeliveryNow();

// The frames of the delivery layer in the peer's wire format.
enum DeliveryFrame : uint8_t
{
    // u8 reliability, u8 channel; unreliable sequenced: u32 sequence; reliable kinds: u32
    // message number and, ordered or sequenced, u32 index on the channel; then the message.
    kFrameData = 0xA6,
    // u32 every message number before it has arrived, u16 range count, then each range of
    // numbers that arrived after it (u32 first, u32 last).
    kFrameAck = 0xAB,
    // Frames sent together: each a u16 length and the frame (its kind byte first).
    kFrameBundle = 0xAC,
    // One fragment of a message too large for a datagram, always reliable: u8 reliability, u8
    // channel, u32 message number, ordered or sequenced: u32 index on the channel (the same in
    // every fragment), u32 fragment index, u32 fragment count, then the fragment's bytes. The
    // fragments of one message carry consecutive message numbers.
    kFrameFragment = 0xAD,
};

// Sizes and bounds of the delivery layer.
constexpr size_t kDatagramBytes = 1400;              // what a bundle fills at most
constexpr size_t kFrameRoom = kDatagramBytes - 3;    // the largest frame a bundle carries
constexpr size_t kFragmentHeaderBytes = 19;          // the largest fragment header
constexpr size_t kFragmentBytes = kFrameRoom - kFragmentHeaderBytes;
constexpr size_t kMaxMessageBytes = 2u << 20;        // twice the largest array a remote call takes
constexpr uint32_t kMaxFragments = static_cast<uint32_t>((kMaxMessageBytes + kFragmentBytes - 1) / kFragmentBytes);
constexpr size_t kDeliveryChannels = 32;
constexpr uint64_t kReceiveWindow = 8192;            // message numbers taken ahead of the first missing one
constexpr size_t kMaxHeldBytes = 16u << 20;          // held for ordering and reassembly, per remote
constexpr size_t kMaxReassemblies = 64;              // messages being put back together, per remote
constexpr size_t kMaxUnacknowledged = 65536;         // reliable messages and fragments a sender keeps
constexpr DeliveryTime kFirstResendTimeout = 100000; // before a round trip was measured
constexpr DeliveryTime kShortestResendTimeout = 20000;
constexpr DeliveryTime kLongestResendTimeout = 1000000;
constexpr size_t kSmallestSendWindow = 8 * kDatagramBytes;
constexpr size_t kFirstSendWindow = 32 * kDatagramBytes;
constexpr size_t kLargestSendWindow = 1024 * kDatagramBytes;

// What a connection's delivery hands back to its peer.
class DeliverySink
{
public:
    virtual ~DeliverySink() = default;
    virtual void SendDatagram(const std::vector<uint8_t>& datagram) = 0;
    // Whether the application can be handed another message; while it cannot, reliable frames
    // are neither kept nor acknowledged, so their sender brings them again later.
    virtual bool HasRoom() const = 0;
    // A whole message, in the order its kind promises.
    virtual void Deliver(const uint8_t* bytes, size_t length, bool reliable) = 0;
};

class ReliableDelivery
{
public:
    explicit ReliableDelivery(DeliverySink& sink) : m_Sink(sink) {}
    ReliableDelivery(const ReliableDelivery&) = delete;
    ReliableDelivery& operator=(const ReliableDelivery&) = delete;

    // Numbers, splits and queues one message (its identifier first); the reliable ones go out
    // as the send window lets them. False: empty, too large, or too much unacknowledged.
    bool Send(const uint8_t* data, size_t length, PacketReliability reliability, size_t channel, DeliveryTime now);
    // One frame from the remote (its kind byte first): data, fragment, acknowledgement or bundle.
    void Receive(const uint8_t* frame, size_t length, DeliveryTime now);
    // The acknowledgement of what arrived, resends that are due and the sends the window lets
    // out now, then the bundle.
    void Update(DeliveryTime now);
    // Sends the bundle being filled.
    void Flush();

    size_t CountUnacknowledged() const { return m_Unacknowledged.size(); }
    DeliveryTime GetSmoothedRoundTrip() const { return m_SmoothedRoundTrip; }
    DeliveryTime GetResendTimeout() const { return m_ResendTimeout; }
    size_t GetSendWindow() const { return m_SendWindow; }
    size_t GetBytesInFlight() const { return m_BytesInFlight; }

private:
    struct Pending
    {
        std::vector<uint8_t> frame;
        uint64_t transmission = 0; // its latest copy's entry in m_InFlight; 0 before the first send
        uint64_t datagram = 0;     // the datagram its latest copy went in
        DeliveryTime lastSent = 0;
        DeliveryTime resendAt = 0;
        uint32_t tries = 0;
        uint32_t backoff = 0; // timeouts in a row double the wait
    };
    struct Reassembly
    {
        uint8_t reliability = 0;
        uint8_t channel = 0;
        uint32_t index = 0;
        uint32_t count = 0;
        size_t bytes = 0;
        std::map<uint32_t, std::vector<uint8_t>> fragments;
    };

    // Sending.
    uint64_t Enqueue(const std::vector<uint8_t>& frame);
    void Queue(std::vector<uint8_t> frame);
    void SendWaiting(DeliveryTime now);
    void Transmit(uint64_t number, Pending& pending, DeliveryTime now);
    // The message of a copy in m_InFlight while that copy is its latest and unanswered.
    Pending* Live(const std::pair<uint64_t, uint64_t>& copy);
    void Resend(uint64_t number, bool timedOut, DeliveryTime now);
    void ReceiveAck(const uint8_t* body, size_t length, DeliveryTime now);
    void Acknowledged(std::map<uint64_t, Pending>::iterator it, size_t& bytes, DeliveryTime& sampleSent);
    void MeasureRoundTrip(DeliveryTime sample);
    void SendAck();

    // Receiving.
    void ReceiveData(const uint8_t* body, size_t length);
    void ReceiveFragment(const uint8_t* body, size_t length);
    bool TakeNumber(uint32_t wire, uint64_t& number);
    void MarkArrived(uint64_t number);
    bool HoldsFor(uint8_t reliability, size_t channel, uint32_t index) const;
    void DeliverReliable(uint8_t reliability, size_t channel, uint32_t index, const uint8_t* bytes, size_t length);

    DeliverySink& m_Sink;

    // Sending side.
    uint64_t m_NextNumber = 0;
    uint64_t m_FirstUnsent = 0; // every number before it went out at least once
    std::map<uint64_t, Pending> m_Unacknowledged;
    // (transmission, message number) of each copy sent, oldest first. A copy since answered or
    // sent again stays until it reaches the front (or the list is compacted).
    std::deque<std::pair<uint64_t, uint64_t>> m_InFlight;
    uint64_t m_NextTransmission = 1;
    uint64_t m_Datagram = 0; // the number of the datagram being filled
    uint64_t m_HighestAckedDatagram = 0;
    bool m_AnyAcked = false;
    uint64_t m_RecoveryEnd = 0; // losses of transmissions up to this one were answered already
    size_t m_BytesInFlight = 0;
    size_t m_SendWindow = kFirstSendWindow;
    size_t m_SlowStartLimit = kLargestSendWindow;
    DeliveryTime m_SmoothedRoundTrip = 0;
    DeliveryTime m_RoundTripVariance = 0;
    bool m_HasRoundTrip = false;
    DeliveryTime m_ResendTimeout = kFirstResendTimeout;
    std::array<uint32_t, kDeliveryChannels> m_NextOrderedSend{};
    std::array<uint32_t, kDeliveryChannels> m_NextSequencedSend{};
    std::vector<uint8_t> m_Outbox;

    // Receiving side.
    uint64_t m_FirstMissing = 0; // every reliable number before it has arrived
    std::set<uint64_t> m_ArrivedAhead;
    bool m_AckDue = false;
    uint32_t m_AckRepeats = 0;
    std::array<uint32_t, kDeliveryChannels> m_ExpectedOrdered{};
    std::array<std::map<uint32_t, std::vector<uint8_t>>, kDeliveryChannels> m_HeldOrdered;
    std::map<uint64_t, Reassembly> m_Reassemblies; // by the first fragment's number
    size_t m_HeldBytes = 0;
    std::array<bool, kDeliveryChannels> m_SequencedSeen{};
    std::array<uint32_t, kDeliveryChannels> m_LastSequenced{};
    std::array<bool, kDeliveryChannels> m_ReliableSequencedSeen{};
    std::array<uint32_t, kDeliveryChannels> m_LastReliableSequenced{};
};
} // namespace RakNet
