#include "net/Broadcast.h"

#include <gtest/gtest.h>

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
