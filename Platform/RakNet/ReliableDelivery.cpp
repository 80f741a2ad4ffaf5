#include "Platform/RakNet/ReliableDelivery.h"

#include <algorithm>
#include <chrono>

namespace RakNet
{
DeliveryTime DeliveryNow()
{
    using namespace std::chrono;
    static const steady_clock::time_point start = steady_clock::now();
    return static_cast<DeliveryTime>(duration_cast<microseconds>(steady_clock::now() - start).count());
}

namespace
{
// A copy this many datagrams older than the newest acknowledged one is taken as lost; one
// datagram overtaking another is not a loss.
constexpr uint64_t kReorderDatagrams = 3;
constexpr uint32_t kLongestBackoff = 10;
constexpr DeliveryTime kClockGrain = 1000;
constexpr size_t kMaxAckRanges = (kDatagramBytes - 7) / 8;
// An acknowledgement goes again at the next updates after the one that was due: when it is lost
// and nothing new follows, the sender would otherwise wait for its timeout.
constexpr uint32_t kAckRepeats = 2;

uint32_t ReadU32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

void AppendU32(std::vector<uint8_t>& out, uint64_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 24));
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

// Serial-number comparison: a after b, allowing the counters to wrap.
bool SequenceAfter(uint32_t a, uint32_t b)
{
    return static_cast<int32_t>(a - b) > 0;
}

bool IsReliable(uint8_t reliability)
{
    return reliability == kReliable || reliability == kReliableOrdered || reliability == kReliableSequenced;
}

bool HasIndex(uint8_t reliability)
{
    return reliability == kReliableOrdered || reliability == kReliableSequenced;
}

// The 32 bits of a message number on the wire, widened to the number nearest the reference
// (numbers never wrap inside a connection's delivery).
uint64_t Widen(uint32_t wire, uint64_t reference, bool& beforeZero)
{
    const int64_t value =
        static_cast<int64_t>(reference) + static_cast<int32_t>(wire - static_cast<uint32_t>(reference));
    beforeZero = value < 0;
    return beforeZero ? 0 : static_cast<uint64_t>(value);
}

// Reads u32 fields off the front of a frame body.
struct Cursor
{
    const uint8_t* at;
    size_t left;
    bool Take(uint32_t& value)
    {
        if (left < 4)
            return false;
        value = ReadU32(at);
        at += 4;
        left -= 4;
        return true;
    }
};
} // namespace

// ---- Sending ----

bool ReliableDelivery::Send(const uint8_t* data, size_t length, PacketReliability reliability, size_t channel,
                            DeliveryTime now)
{
    if (data == nullptr || length == 0 || length > kMaxMessageBytes || reliability < kUnreliable ||
        reliability > kReliableSequenced || channel >= kDeliveryChannels)
        return false;
    const bool reliable = IsReliable(static_cast<uint8_t>(reliability));
    const size_t header =
        3 + (reliability == kUnreliable ? 0 : 4) + (HasIndex(static_cast<uint8_t>(reliability)) ? 4 : 0);
    if (header + length <= kFrameRoom)
    {
        if (reliable && m_Unacknowledged.size() >= kMaxUnacknowledged)
            return false;
        std::vector<uint8_t> frame;
        frame.reserve(header + length);
        frame.push_back(kFrameData);
        frame.push_back(static_cast<uint8_t>(reliability));
        frame.push_back(static_cast<uint8_t>(channel));
        if (reliability == kUnreliableSequenced)
            AppendU32(frame, m_NextSequencedSend[channel]++);
        if (reliable)
            AppendU32(frame, m_NextNumber);
        if (reliability == kReliableOrdered)
            AppendU32(frame, m_NextOrderedSend[channel]++);
        else if (reliability == kReliableSequenced)
            AppendU32(frame, m_NextSequencedSend[channel]++);
        frame.insert(frame.end(), data, data + length);
        if (!reliable)
        {
            Enqueue(frame);
            return true;
        }
        Queue(std::move(frame));
        SendWaiting(now);
        return true;
    }
    // Too large for a datagram: fragments, each acknowledged and resent on its own. An unreliable
    // message that is split travels reliably, since one lost fragment would lose all of it.
    const uint8_t kind = reliability == kUnreliable             ? static_cast<uint8_t>(kReliable)
                         : reliability == kUnreliableSequenced ? static_cast<uint8_t>(kReliableSequenced)
                                                               : static_cast<uint8_t>(reliability);
    const uint32_t count = static_cast<uint32_t>((length + kFragmentBytes - 1) / kFragmentBytes);
    if (m_Unacknowledged.size() + count > kMaxUnacknowledged)
        return false;
    uint32_t index = 0;
    if (kind == kReliableOrdered)
        index = m_NextOrderedSend[channel]++;
    else if (kind == kReliableSequenced)
        index = m_NextSequencedSend[channel]++;
    for (uint32_t fragment = 0; fragment < count; ++fragment)
    {
        const size_t offset = static_cast<size_t>(fragment) * kFragmentBytes;
        const size_t size = std::min(kFragmentBytes, length - offset);
        std::vector<uint8_t> frame;
        frame.reserve(kFragmentHeaderBytes + size);
        frame.push_back(kFrameFragment);
        frame.push_back(kind);
        frame.push_back(static_cast<uint8_t>(channel));
        AppendU32(frame, m_NextNumber);
        if (HasIndex(kind))
            AppendU32(frame, index);
        AppendU32(frame, fragment);
        AppendU32(frame, count);
        frame.insert(frame.end(), data + offset, data + offset + size);
        Queue(std::move(frame));
    }
    SendWaiting(now);
    return true;
}

void ReliableDelivery::Queue(std::vector<uint8_t> frame)
{
    m_Unacknowledged[m_NextNumber++].frame = std::move(frame);
}

// Frames wait in the bundle until it is full or flushed; the number of the datagram it goes in.
uint64_t ReliableDelivery::Enqueue(const std::vector<uint8_t>& frame)
{
    if (m_Outbox.size() + 2 + frame.size() > kDatagramBytes)
        Flush();
    if (m_Outbox.empty())
        m_Outbox.push_back(kFrameBundle);
    m_Outbox.push_back(static_cast<uint8_t>(frame.size() >> 8));
    m_Outbox.push_back(static_cast<uint8_t>(frame.size()));
    m_Outbox.insert(m_Outbox.end(), frame.begin(), frame.end());
    return m_Datagram;
}

void ReliableDelivery::Flush()
{
    if (m_Outbox.empty())
        return;
    m_Sink.SendDatagram(m_Outbox);
    m_Outbox.clear();
    ++m_Datagram;
}

// First copies go out in number order while the send window has room and the remote's receive
// window would take them.
void ReliableDelivery::SendWaiting(DeliveryTime now)
{
    while (m_FirstUnsent < m_NextNumber)
    {
        const uint64_t lowest = m_Unacknowledged.empty() ? m_FirstUnsent : m_Unacknowledged.begin()->first;
        if (m_FirstUnsent - lowest >= kReceiveWindow)
            return;
        auto it = m_Unacknowledged.find(m_FirstUnsent);
        if (it == m_Unacknowledged.end())
        {
            ++m_FirstUnsent;
            continue;
        }
        if (m_BytesInFlight > 0 && m_BytesInFlight + it->second.frame.size() > m_SendWindow)
            return;
        m_BytesInFlight += it->second.frame.size();
        Transmit(it->first, it->second, now);
        ++m_FirstUnsent;
    }
}

ReliableDelivery::Pending* ReliableDelivery::Live(const std::pair<uint64_t, uint64_t>& copy)
{
    auto it = m_Unacknowledged.find(copy.second);
    return it != m_Unacknowledged.end() && it->second.transmission == copy.first ? &it->second : nullptr;
}

void ReliableDelivery::Transmit(uint64_t number, Pending& pending, DeliveryTime now)
{
    pending.transmission = m_NextTransmission++;
    m_InFlight.emplace_back(pending.transmission, number);
    // Answered and resent copies behind a long-lost one are dropped before they outnumber the
    // messages.
    if (m_InFlight.size() > 2 * m_Unacknowledged.size() + 64)
    {
        auto stale = [&](const std::pair<uint64_t, uint64_t>& copy) { return Live(copy) == nullptr; };
        m_InFlight.erase(std::remove_if(m_InFlight.begin(), m_InFlight.end(), stale), m_InFlight.end());
    }
    ++pending.tries;
    pending.lastSent = now;
    pending.resendAt = now + std::min(m_ResendTimeout << pending.backoff, kLongestResendTimeout);
    pending.datagram = Enqueue(pending.frame);
}

// A copy taken as lost goes again. The first loss among copies sent since the window last
// shrank halves the window; a timeout also doubles that message's next wait.
void ReliableDelivery::Resend(uint64_t number, bool timedOut, DeliveryTime now)
{
    auto it = m_Unacknowledged.find(number);
    if (it == m_Unacknowledged.end())
        return;
    Pending& pending = it->second;
    if (pending.transmission > m_RecoveryEnd)
    {
        m_SlowStartLimit = std::max(m_SendWindow / 2, kSmallestSendWindow);
        m_SendWindow = m_SlowStartLimit;
        m_RecoveryEnd = m_NextTransmission - 1;
    }
    if (timedOut && pending.backoff < kLongestBackoff)
        ++pending.backoff;
    Transmit(number, pending, now);
}

void ReliableDelivery::ReceiveAck(const uint8_t* body, size_t length, DeliveryTime now)
{
    if (length < 6)
        return;
    const uint64_t base = m_Unacknowledged.empty() ? m_FirstUnsent : m_Unacknowledged.begin()->first;
    bool beforeZero = false;
    // Nothing that has not gone out can be acknowledged.
    const uint64_t cumulative = std::min(Widen(ReadU32(body), base, beforeZero), m_FirstUnsent);
    size_t bytes = 0;
    DeliveryTime sampleSent = 0;
    bool sampled = false;
    auto acknowledge = [&](std::map<uint64_t, Pending>::iterator it) {
        Pending& pending = it->second;
        m_BytesInFlight -= pending.frame.size();
        bytes += pending.frame.size();
        m_HighestAckedDatagram = std::max(m_HighestAckedDatagram, pending.datagram);
        m_AnyAcked = true;
        // Only a message sent once tells the round trip: an answer to a resent one could
        // belong to either copy.
        if (pending.tries == 1 && (!sampled || pending.lastSent > sampleSent))
        {
            sampleSent = pending.lastSent;
            sampled = true;
        }
        m_Unacknowledged.erase(it);
    };
    if (!beforeZero)
        while (!m_Unacknowledged.empty() && m_Unacknowledged.begin()->first < cumulative)
            acknowledge(m_Unacknowledged.begin());
    const size_t ranges = std::min<size_t>(static_cast<size_t>(body[4] << 8 | body[5]), (length - 6) / 8);
    for (size_t i = 0; i < ranges; ++i)
    {
        bool firstBefore = false, lastBefore = false;
        const uint64_t first = Widen(ReadU32(body + 6 + 8 * i), base, firstBefore);
        uint64_t last = Widen(ReadU32(body + 10 + 8 * i), base, lastBefore);
        if (firstBefore || lastBefore || last < first || last - first >= kReceiveWindow || first >= m_FirstUnsent)
            continue;
        last = std::min(last, m_FirstUnsent - 1);
        for (auto it = m_Unacknowledged.lower_bound(first); it != m_Unacknowledged.end() && it->first <= last;)
            acknowledge(it++);
    }
    if (sampled)
        MeasureRoundTrip(now - sampleSent);
    if (bytes > 0)
    {
        // Doubling each round trip up to the last halving, then a datagram a round trip.
        if (m_SendWindow < m_SlowStartLimit)
            m_SendWindow += bytes;
        else
            m_SendWindow += std::max<size_t>(1, kDatagramBytes * bytes / m_SendWindow);
        m_SendWindow = std::min(m_SendWindow, kLargestSendWindow);
    }
    // Copies well behind the newest acknowledged one are lost: sent again now, not after the
    // timeout.
    while (m_AnyAcked && !m_InFlight.empty())
    {
        const std::pair<uint64_t, uint64_t> copy = m_InFlight.front();
        const Pending* pending = Live(copy);
        if (pending != nullptr && pending->datagram + kReorderDatagrams > m_HighestAckedDatagram)
            break;
        m_InFlight.pop_front();
        if (pending != nullptr)
            Resend(copy.second, false, now);
    }
}

void ReliableDelivery::MeasureRoundTrip(DeliveryTime sample)
{
    if (!m_HasRoundTrip)
    {
        m_SmoothedRoundTrip = sample;
        m_RoundTripVariance = sample / 2;
        m_HasRoundTrip = true;
    }
    else
    {
        const DeliveryTime difference =
            m_SmoothedRoundTrip > sample ? m_SmoothedRoundTrip - sample : sample - m_SmoothedRoundTrip;
        m_RoundTripVariance = (3 * m_RoundTripVariance + difference) / 4;
        m_SmoothedRoundTrip = (7 * m_SmoothedRoundTrip + sample) / 8;
    }
    m_ResendTimeout = std::clamp(m_SmoothedRoundTrip + std::max(kClockGrain, 4 * m_RoundTripVariance),
                                 kShortestResendTimeout, kLongestResendTimeout);
}

void ReliableDelivery::Update(DeliveryTime now)
{
    // Timeouts, oldest copies first: nothing sent within the shortest timeout can be due.
    while (!m_InFlight.empty() && Live(m_InFlight.front()) == nullptr)
        m_InFlight.pop_front();
    std::vector<uint64_t> due;
    for (const std::pair<uint64_t, uint64_t>& copy : m_InFlight)
    {
        const Pending* pending = Live(copy);
        if (pending == nullptr)
            continue;
        if (pending->lastSent + kShortestResendTimeout > now)
            break;
        if (now >= pending->resendAt)
            due.push_back(copy.second);
    }
    for (uint64_t number : due)
        Resend(number, true, now);
    SendWaiting(now);
    if (m_AckDue)
    {
        SendAck();
        m_AckRepeats = kAckRepeats;
    }
    else if (m_AckRepeats > 0)
    {
        SendAck();
        --m_AckRepeats;
    }
    Flush();
}

// What arrived: the first missing number and the runs after it, lowest first.
void ReliableDelivery::SendAck()
{
    std::vector<uint8_t> frame;
    frame.reserve(kDatagramBytes);
    frame.push_back(kFrameAck);
    AppendU32(frame, m_FirstMissing);
    frame.push_back(0);
    frame.push_back(0);
    size_t ranges = 0;
    for (auto it = m_ArrivedAhead.begin(); it != m_ArrivedAhead.end() && ranges < kMaxAckRanges; ++ranges)
    {
        const uint64_t first = *it;
        uint64_t last = first;
        for (++it; it != m_ArrivedAhead.end() && *it == last + 1; ++it)
            last = *it;
        AppendU32(frame, first);
        AppendU32(frame, last);
    }
    frame[5] = static_cast<uint8_t>(ranges >> 8);
    frame[6] = static_cast<uint8_t>(ranges);
    m_Sink.SendDatagram(frame);
    m_AckDue = false;
}

// ---- Receiving ----

void ReliableDelivery::Receive(const uint8_t* frame, size_t length, DeliveryTime now)
{
    if (frame == nullptr || length == 0)
        return;
    const uint8_t* body = frame + 1;
    const size_t bodyLength = length - 1;
    switch (frame[0])
    {
        case kFrameData:
            ReceiveData(body, bodyLength);
            return;
        case kFrameFragment:
            ReceiveFragment(body, bodyLength);
            return;
        case kFrameAck:
            ReceiveAck(body, bodyLength, now);
            return;
        case kFrameBundle:
        {
            size_t at = 0;
            while (at + 2 <= bodyLength)
            {
                const size_t size = static_cast<size_t>(body[at] << 8 | body[at + 1]);
                at += 2;
                if (size == 0 || size > bodyLength - at)
                    return;
                // Only data and fragments travel in bundles.
                if (body[at] == kFrameData)
                    ReceiveData(body + at + 1, size - 1);
                else if (body[at] == kFrameFragment)
                    ReceiveFragment(body + at + 1, size - 1);
                at += size;
            }
            return;
        }
        default:
            return;
    }
}

// A reliable number new to this connection and inside the receive window: true. Duplicates
// are answered with a fresh acknowledgement (the sender's copy of the last one may be lost).
bool ReliableDelivery::TakeNumber(uint32_t wire, uint64_t& number)
{
    bool beforeZero = false;
    number = Widen(wire, m_FirstMissing, beforeZero);
    if (beforeZero || number < m_FirstMissing || m_ArrivedAhead.count(number) != 0)
    {
        m_AckDue = true;
        return false;
    }
    return number < m_FirstMissing + kReceiveWindow;
}

void ReliableDelivery::MarkArrived(uint64_t number)
{
    m_ArrivedAhead.insert(number);
    while (!m_ArrivedAhead.empty() && *m_ArrivedAhead.begin() == m_FirstMissing)
    {
        m_ArrivedAhead.erase(m_ArrivedAhead.begin());
        ++m_FirstMissing;
    }
    m_AckDue = true;
}

bool ReliableDelivery::HoldsFor(uint8_t reliability, size_t channel, uint32_t index) const
{
    return reliability == kReliableOrdered && index != m_ExpectedOrdered[channel];
}

void ReliableDelivery::ReceiveData(const uint8_t* body, size_t length)
{
    if (length < 2)
        return;
    const uint8_t reliability = body[0];
    const size_t channel = body[1];
    if (channel >= kDeliveryChannels || reliability > kReliableSequenced)
        return;
    Cursor cursor{body + 2, length - 2};
    if (reliability == kUnreliable)
    {
        if (cursor.left > 0)
            m_Sink.Deliver(cursor.at, cursor.left, false);
        return;
    }
    if (reliability == kUnreliableSequenced)
    {
        uint32_t sequence = 0;
        if (!cursor.Take(sequence) || cursor.left == 0)
            return;
        if (m_SequencedSeen[channel] && !SequenceAfter(sequence, m_LastSequenced[channel]))
            return; // stale
        m_SequencedSeen[channel] = true;
        m_LastSequenced[channel] = sequence;
        m_Sink.Deliver(cursor.at, cursor.left, false);
        return;
    }
    uint32_t wire = 0, index = 0;
    if (!cursor.Take(wire) || (reliability != kReliable && !cursor.Take(index)) || cursor.left == 0)
        return;
    // While the application has not taken what it was handed, nothing reliable is kept or
    // acknowledged: the sender tries again later, and nothing acknowledged is ever dropped.
    if (!m_Sink.HasRoom())
        return;
    uint64_t number = 0;
    if (!TakeNumber(wire, number))
        return;
    if (reliability == kReliableOrdered && SequenceAfter(index, m_ExpectedOrdered[channel] + kReceiveWindow - 1))
        return;
    // The message due next on its channel is always taken, so what is held never stalls it.
    if (HoldsFor(reliability, channel, index) && m_HeldBytes + cursor.left > kMaxHeldBytes)
        return;
    MarkArrived(number);
    DeliverReliable(reliability, channel, index, cursor.at, cursor.left);
}

void ReliableDelivery::ReceiveFragment(const uint8_t* body, size_t length)
{
    if (length < 2)
        return;
    const uint8_t reliability = body[0];
    const size_t channel = body[1];
    if (channel >= kDeliveryChannels || !IsReliable(reliability))
        return;
    Cursor cursor{body + 2, length - 2};
    uint32_t wire = 0, index = 0, fragment = 0, count = 0;
    if (!cursor.Take(wire) || (HasIndex(reliability) && !cursor.Take(index)) || !cursor.Take(fragment) ||
        !cursor.Take(count) || cursor.left == 0)
        return;
    if (count < 2 || count > kMaxFragments || fragment >= count || cursor.left > kFragmentBytes)
        return;
    if (!m_Sink.HasRoom())
        return;
    uint64_t number = 0;
    if (!TakeNumber(wire, number) || number < fragment)
        return;
    if (reliability == kReliableOrdered && SequenceAfter(index, m_ExpectedOrdered[channel] + kReceiveWindow - 1))
        return;
    const uint64_t first = number - fragment;
    auto found = m_Reassemblies.find(first);
    if (found == m_Reassemblies.end())
    {
        if (m_Reassemblies.size() >= kMaxReassemblies)
            return;
    }
    else if (found->second.reliability != reliability || found->second.channel != channel ||
             found->second.index != index || found->second.count != count)
        return;
    // The message holding the first missing number, and the one due next on its ordered
    // channel, are always taken: held bytes can then never stall delivery.
    const bool due =
        first <= m_FirstMissing || (reliability == kReliableOrdered && index == m_ExpectedOrdered[channel]);
    if (!due && m_HeldBytes + cursor.left > kMaxHeldBytes)
        return;
    if (found != m_Reassemblies.end() && found->second.bytes + cursor.left > kMaxMessageBytes)
        return;
    if (found == m_Reassemblies.end())
    {
        found = m_Reassemblies.emplace(first, Reassembly{}).first;
        found->second.reliability = reliability;
        found->second.channel = static_cast<uint8_t>(channel);
        found->second.index = index;
        found->second.count = count;
    }
    Reassembly& message = found->second;
    if (!message.fragments.emplace(fragment, std::vector<uint8_t>(cursor.at, cursor.at + cursor.left)).second)
        return;
    MarkArrived(number);
    message.bytes += cursor.left;
    m_HeldBytes += cursor.left;
    if (message.fragments.size() < message.count)
        return;
    std::vector<uint8_t> whole;
    whole.reserve(message.bytes);
    for (const auto& [at, part] : message.fragments)
        whole.insert(whole.end(), part.begin(), part.end());
    m_HeldBytes -= message.bytes;
    m_Reassemblies.erase(found);
    DeliverReliable(reliability, channel, index, whole.data(), whole.size());
}

void ReliableDelivery::DeliverReliable(uint8_t reliability, size_t channel, uint32_t index, const uint8_t* bytes,
                                       size_t length)
{
    if (reliability == kReliable)
    {
        m_Sink.Deliver(bytes, length, true);
        return;
    }
    if (reliability == kReliableSequenced)
    {
        if (m_ReliableSequencedSeen[channel] && !SequenceAfter(index, m_LastReliableSequenced[channel]))
            return;
        m_ReliableSequencedSeen[channel] = true;
        m_LastReliableSequenced[channel] = index;
        m_Sink.Deliver(bytes, length, true);
        return;
    }
    uint32_t& expected = m_ExpectedOrdered[channel];
    auto& held = m_HeldOrdered[channel];
    if (index != expected)
    {
        if (SequenceAfter(index, expected) && held.emplace(index, std::vector<uint8_t>(bytes, bytes + length)).second)
            m_HeldBytes += length;
        return;
    }
    m_Sink.Deliver(bytes, length, true);
    ++expected;
    for (auto next = held.find(expected); next != held.end(); next = held.find(expected))
    {
        m_Sink.Deliver(next->second.data(), next->second.size(), true);
        m_HeldBytes -= next->second.size();
        held.erase(next);
        ++expected;
    }
}
} // namespace RakNet
