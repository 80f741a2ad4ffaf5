// One connection's delivery without sockets: two ends joined by an in-memory link that loses
// and reorders datagrams by a seeded choice, on a clock the test moves. Large messages in
// fragments, the resend timeout following the round trip, the send window under loss, and the
// checks on what a remote sends.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Platform/RakNet/ReliableDelivery.h"

using namespace RakNet;

namespace
{
struct Received
{
    std::vector<uint8_t> bytes;
    bool reliable;
};

// One end: what it sends waits in `sent` until the link carries it.
struct End final : DeliverySink
{
    void SendDatagram(const std::vector<uint8_t>& datagram) override { sent.push_back(datagram); }
    bool HasRoom() const override { return room; }
    void Deliver(const uint8_t* bytes, size_t length, bool reliable) override
    {
        received.push_back({std::vector<uint8_t>(bytes, bytes + length), reliable});
    }

    std::deque<std::vector<uint8_t>> sent;
    std::vector<Received> received;
    bool room = true;
    ReliableDelivery delivery{*this};
};

// Two ends and the link between them; every step is a millisecond.
struct Link
{
    explicit Link(double dropShare = 0.0, double reorderShare = 0.0, uint32_t seed = 1)
        : drop(dropShare), reorder(reorderShare), random(seed)
    {
    }

    // Carries what each end sent to the other, losing and swapping some, then updates both.
    void Step()
    {
        Carry(a, b);
        Carry(b, a);
        now += 1000;
        a.delivery.Update(now);
        b.delivery.Update(now);
    }
    void Carry(End& from, End& to)
    {
        std::vector<std::vector<uint8_t>> arriving;
        for (; !from.sent.empty(); from.sent.pop_front())
        {
            if (share(random) < drop)
            {
                ++dropped;
                continue;
            }
            arriving.push_back(from.sent.front());
            if (arriving.size() >= 2 && share(random) < reorder)
                std::swap(arriving[arriving.size() - 1], arriving[arriving.size() - 2]);
        }
        for (const std::vector<uint8_t>& datagram : arriving)
            to.delivery.Receive(datagram.data(), datagram.size(), now);
    }
    template <class Done>
    bool RunUntil(Done done, int steps = 200000)
    {
        for (int i = 0; i < steps; ++i)
        {
            if (done())
                return true;
            Step();
        }
        return done();
    }

    End a, b;
    DeliveryTime now = 1000000;
    double drop, reorder;
    std::mt19937 random;
    std::uniform_real_distribution<double> share{0.0, 1.0};
    int dropped = 0;
};

std::vector<uint8_t> Message(uint8_t tag, size_t size)
{
    std::vector<uint8_t> bytes(size);
    bytes[0] = 200;
    for (size_t i = 1; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(tag * 31 + i * 7 + i / 251);
    return bytes;
}

void AppendU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}
} // namespace

// Three 900 KB messages between small ones, each kind in turn, through a tenth of the datagrams
// lost each way and some overtaken: every one arrives once and whole, the ordered ones in the
// order they were sent.
TEST(ReliableDeliveryTest, LargeMessagesArriveOnceWholeAndInOrderThroughLoss)
{
    const size_t kLarge = 900 * 1024;
    for (PacketReliability kind : {kReliableOrdered, kReliable, kUnreliable})
    {
        SCOPED_TRACE(static_cast<int>(kind));
        Link link(0.10, 0.05, 17 + static_cast<uint32_t>(kind));
        std::vector<std::vector<uint8_t>> sent;
        for (uint8_t tag = 0; tag < 6; ++tag)
        {
            sent.push_back(Message(tag, tag % 2 == 0 ? kLarge : 40));
            // Small unreliable ones may be lost; they travel reliably here.
            const PacketReliability how = kind == kUnreliable && tag % 2 != 0 ? kReliable : kind;
            ASSERT_TRUE(link.a.delivery.Send(sent.back().data(), sent.back().size(), how, 3, link.now));
        }
        ASSERT_TRUE(link.RunUntil(
            [&] { return link.b.received.size() >= sent.size() && link.a.delivery.CountUnacknowledged() == 0; }));
        EXPECT_GT(link.dropped, 100);
        ASSERT_EQ(sent.size(), link.b.received.size()) << "each once";
        std::vector<bool> seen(sent.size(), false);
        for (size_t i = 0; i < link.b.received.size(); ++i)
        {
            const std::vector<uint8_t>& bytes = link.b.received[i].bytes;
            EXPECT_TRUE(link.b.received[i].reliable);
            size_t match = sent.size();
            for (size_t j = 0; j < sent.size(); ++j)
                if (!seen[j] && sent[j] == bytes)
                    match = j;
            ASSERT_LT(match, sent.size()) << "whole";
            seen[match] = true;
            if (kind == kReliableOrdered)
            {
                EXPECT_EQ(i, match) << "in order";
            }
        }
    }
}

// Before any answer the timeout is the first one; answers a steady 50 ms later bring it to the
// round trip and its variance, never under the floor; a silent remote doubles the wait of each
// try up to the ceiling.
TEST(ReliableDeliveryTest, ResendsFollowTheMeasuredRoundTripBetweenFloorAndCeiling)
{
    // On the heap: the link's two ends and generator would take this test past the release
    // build's limit of a stack frame.
    const std::unique_ptr<Link> owner = std::make_unique<Link>();
    Link& link = *owner;
    const std::vector<uint8_t> message = Message(1, 20);
    EXPECT_EQ(kFirstResendTimeout, link.a.delivery.GetResendTimeout());
    // Twenty exchanges answered 50 ms after they were sent.
    for (int i = 0; i < 20; ++i)
    {
        ASSERT_TRUE(link.a.delivery.Send(message.data(), message.size(), kReliable, 0, link.now));
        link.a.delivery.Flush();
        link.Carry(link.a, link.b);
        link.now += 50000;
        link.b.delivery.Update(link.now);
        link.Carry(link.b, link.a);
        ASSERT_EQ(0u, link.a.delivery.CountUnacknowledged());
    }
    EXPECT_NEAR(50000.0, static_cast<double>(link.a.delivery.GetSmoothedRoundTrip()), 1000.0);
    EXPECT_GE(link.a.delivery.GetResendTimeout(), 50000u);
    EXPECT_LT(link.a.delivery.GetResendTimeout(), 80000u);

    // The remote falls silent: the first copy goes again after the timeout and not before,
    // then each wait doubles until the ceiling.
    const DeliveryTime timeout = link.a.delivery.GetResendTimeout();
    ASSERT_TRUE(link.a.delivery.Send(message.data(), message.size(), kReliable, 0, link.now));
    link.a.delivery.Update(link.now);
    ASSERT_EQ(1u, link.a.sent.size());
    link.a.sent.clear();
    std::vector<DeliveryTime> resentAt;
    const DeliveryTime start = link.now;
    for (DeliveryTime t = start; t < start + 8 * kLongestResendTimeout; t += 1000)
    {
        link.a.delivery.Update(t);
        if (!link.a.sent.empty())
            resentAt.push_back(t - start);
        link.a.sent.clear();
    }
    ASSERT_GE(resentAt.size(), 6u);
    EXPECT_GE(resentAt[0], timeout);
    EXPECT_LE(resentAt[0], timeout + 1000);
    EXPECT_GE(resentAt[1] - resentAt[0], 2 * timeout);
    for (size_t i = 1; i < resentAt.size(); ++i)
        EXPECT_LE(resentAt[i] - resentAt[i - 1], kLongestResendTimeout + 1000);
    EXPECT_GE(resentAt.back() - resentAt[resentAt.size() - 2], kLongestResendTimeout);

    // A remote that answers at once: the timeout stays at the floor.
    Link fast;
    for (int i = 0; i < 50; ++i)
    {
        ASSERT_TRUE(fast.a.delivery.Send(message.data(), message.size(), kReliable, 0, fast.now));
        fast.Step();
        fast.Step();
    }
    EXPECT_EQ(kShortestResendTimeout, fast.a.delivery.GetResendTimeout());
}

// The window lets only so much out before answers come; losses halve it (never below its
// floor) and answers grow it again.
TEST(ReliableDeliveryTest, TheSendWindowHoldsSendsBackAndShrinksUnderLoss)
{
    Link link;
    const std::vector<uint8_t> message = Message(2, 1000);
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(link.a.delivery.Send(message.data(), message.size(), kReliableOrdered, 0, link.now));
    link.a.delivery.Flush();
    EXPECT_LE(link.a.delivery.GetBytesInFlight(), kFirstSendWindow);
    EXPECT_LT(link.a.sent.size(), 60u) << "the rest waits for answers";
    ASSERT_TRUE(link.RunUntil([&] { return link.b.received.size() == 200; }));
    const size_t grown = link.a.delivery.GetSendWindow();
    EXPECT_GT(grown, kFirstSendWindow);

    // Everything lost for a while: the window falls to its floor and no lower.
    link.drop = 1.0;
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(link.a.delivery.Send(message.data(), message.size(), kReliableOrdered, 0, link.now));
    for (int i = 0; i < 3000; ++i)
        link.Step();
    EXPECT_EQ(kSmallestSendWindow, link.a.delivery.GetSendWindow());
    link.drop = 0.0;
    ASSERT_TRUE(link.RunUntil([&] { return link.b.received.size() == 300; }));
    EXPECT_GT(link.a.delivery.GetSendWindow(), kSmallestSendWindow);
}

// Fragments that do not add up are refused whole: nothing is delivered, nothing held grows
// without bound, and a well-formed message still arrives afterwards.
TEST(ReliableDeliveryTest, ForgedFragmentsAreRefused)
{
    struct Case
    {
        const char* what;
        uint8_t reliability;
        uint32_t fragment, count;
        size_t bytes;
    };
    const Case cases[] = {
        {"a count of one", kReliable, 0, 1, 10},
        {"a count of zero", kReliable, 0, 0, 10},
        {"a fragment past the count", kReliable, 5, 5, 10},
        {"more fragments than a message may have", kReliable, 0, kMaxFragments + 1, 10},
        {"a fragment larger than a fragment may be", kReliable, 0, 3, kFragmentBytes + 1},
        {"an unreliable fragment", kUnreliable, 0, 3, 10},
        {"an empty fragment", kReliable, 0, 3, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        End end;
        std::vector<uint8_t> frame = {kFrameFragment, c.reliability, 0};
        AppendU32(frame, 0);
        AppendU32(frame, c.fragment);
        AppendU32(frame, c.count);
        frame.insert(frame.end(), c.bytes, 7);
        end.delivery.Receive(frame.data(), frame.size(), 0);
        end.delivery.Update(0);
        EXPECT_TRUE(end.received.empty());
        EXPECT_TRUE(end.sent.empty()) << "nothing was taken, so nothing is acknowledged";
    }

    // Fragments of one message disagreeing on its count, and more messages begun than are held.
    End end;
    auto fragment = [&](uint32_t number, uint32_t index, uint32_t count) {
        std::vector<uint8_t> frame = {kFrameFragment, kReliable, 0};
        AppendU32(frame, number);
        AppendU32(frame, index);
        AppendU32(frame, count);
        frame.insert(frame.end(), 100, static_cast<uint8_t>(number));
        end.delivery.Receive(frame.data(), frame.size(), 0);
    };
    fragment(10, 0, 3);
    fragment(11, 1, 4); // the same message (10) with another count
    fragment(12, 2, 3);
    EXPECT_TRUE(end.received.empty());
    for (uint32_t m = 0; m < kMaxReassemblies + 10; ++m)
        fragment(1000 + 3 * m, 0, 3);
    // A message that adds up still arrives whole.
    fragment(11, 1, 3);
    ASSERT_EQ(1u, end.received.size());
    EXPECT_EQ(300u, end.received[0].bytes.size());
}

// A message over the largest size is refused at the sender; the largest one goes.
TEST(ReliableDeliveryTest, AMessageOverTheLargestSizeIsRefused)
{
    Link link;
    std::vector<uint8_t> bytes(kMaxMessageBytes + 1, 1);
    EXPECT_FALSE(link.a.delivery.Send(bytes.data(), bytes.size(), kReliableOrdered, 0, link.now));
    bytes.pop_back();
    ASSERT_TRUE(link.a.delivery.Send(bytes.data(), bytes.size(), kReliableOrdered, 0, link.now));
    ASSERT_TRUE(link.RunUntil([&] { return !link.b.received.empty(); }));
    EXPECT_EQ(bytes, link.b.received[0].bytes);
}

// Answers for messages that never went out (the window still holds them) cannot drop them.
TEST(ReliableDeliveryTest, AnswersForUnsentMessagesAreIgnored)
{
    Link link;
    const std::vector<uint8_t> message = Message(3, 1000);
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(link.a.delivery.Send(message.data(), message.size(), kReliable, 0, link.now));
    link.a.delivery.Flush();
    std::vector<uint8_t> ack = {kFrameAck};
    AppendU32(ack, 200); // everything before 200 "arrived"
    ack.push_back(0);
    ack.push_back(1);
    AppendU32(ack, 0);
    AppendU32(ack, 199);
    link.a.delivery.Receive(ack.data(), ack.size(), link.now);
    // What went out is taken as answered (and lost here); what waited for the window is not.
    const size_t waiting = link.a.delivery.CountUnacknowledged();
    EXPECT_GT(waiting, 100u);
    link.a.sent.clear();
    ASSERT_TRUE(link.RunUntil([&] { return link.a.delivery.CountUnacknowledged() == 0; }));
    EXPECT_EQ(waiting, link.b.received.size());
}
