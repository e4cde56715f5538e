#include "net/Broadcast.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST (Broadcast, AnnouncementCarriesMagicPortAndInterfaceAddressBigEndian)
{
    struct Case
    {
        const char* address;
        Broadcast::Announcement expected;
    };
    const Case cases[] = {
        { "192.168.1.5", { 0x20, 0x00, 0xD2, 0xF0, 0xC0, 0xA8, 0x01, 0x05 } },
        { "10.0.0.7", { 0x20, 0x00, 0xD2, 0xF0, 0x0A, 0x00, 0x00, 0x07 } },
        { "127.0.0.2", { 0x20, 0x00, 0xD2, 0xF0, 0x7F, 0x00, 0x00, 0x02 } },
        { "255.254.253.252", { 0x20, 0x00, 0xD2, 0xF0, 0xFF, 0xFE, 0xFD, 0xFC } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address);
        EXPECT_EQ (Broadcast::buildAnnouncement (c.address), c.expected);
    }
}

// One adapter through one round: whether it is sent on, and what it is
// afterwards, from what it was, whether it has its carrier, and whether the
// send went out.
TEST (AdapterRound, EachAdapterIsSentOnAndJudgedByItsCarrierAndItsSend)
{
    using State = Broadcast::AdapterState;
    struct Case
    {
        State before;
        bool unplugged;
        bool sent;
        bool expectSend;
        State expectAfter;
    };
    const Case cases[] = {
        { State::announcing, false, true, true, State::announcing },
        { State::announcing, false, false, true, State::cannotSend }, // switched off now
        { State::announcing, true, false, false, State::noCarrier }, // cable pulled
        { State::cannotSend, false, true, true, State::announcing }, // switched on again
        { State::cannotSend, false, false, true, State::cannotSend },
        { State::cannotSend, true, false, false, State::noCarrier },
        { State::noCarrier, true, false, false, State::noCarrier },
        { State::noCarrier, false, true, true, State::announcing }, // cable plugged in
        { State::noCarrier, false, false, true, State::cannotSend },
        { State::cannotSetUp, false, false, false, State::cannotSetUp },
        { State::cannotSetUp, true, false, false, State::cannotSetUp },
        { State::starting, false, true, true, State::announcing },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("before " + std::to_string ((int) c.before) + ", unplugged " + std::to_string (c.unplugged)
                      + ", sent " + std::to_string (c.sent));
        EXPECT_EQ (Broadcast::shouldSend (c.before, c.unplugged), c.expectSend);
        EXPECT_EQ (Broadcast::afterRound (c.before, c.unplugged, c.sent), c.expectAfter);
    }
}

// The wait goes on while an adapter announces or only waits for its cable;
// it ends when every adapter failed for good.
TEST (AdapterRound, TheWaitGoesOnWhileAnAdapterAnnouncesOrWaitsForItsCable)
{
    using State = Broadcast::AdapterState;
    struct Case
    {
        const char* name;
        std::vector<State> states;
        bool expected;
    };
    const Case cases[] = {
        { "no adapter", {}, true },
        { "one announcing", { State::announcing }, true },
        { "one unplugged", { State::noCarrier }, true },
        { "unplugged beside switched off", { State::cannotSend, State::noCarrier }, true },
        { "announcing beside broken ones", { State::cannotSetUp, State::cannotSend, State::announcing }, true },
        { "one switched off", { State::cannotSend }, false },
        { "switched off and broken", { State::cannotSend, State::cannotSetUp }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (Broadcast::canGoOn (c.states), c.expected);
    }
}
