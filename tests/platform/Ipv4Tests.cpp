// Dotted addresses and byte order, the same on every system: built into the
// native platform tests and into the Windows ones that run under Wine.

#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST (Ipv4, TextAndNumberRoundTrip)
{
    struct Case
    {
        const char* text;
        uint32_t hostOrder;
    };
    const Case cases[] = { { "192.168.1.5", 0xC0A80105u }, { "10.0.0.7", 0x0A000007u },
                           { "255.255.255.255", 0xFFFFFFFFu }, { "0.0.0.0", 0u },
                           { "127.0.0.2", 0x7F000002u }, { "172.16.254.1", 0xAC10FE01u },
                           { "1.20.199.250", 0x0114C7FAu } };

    for (const auto& c : cases)
    {
        const auto wire = platform::hostToNetwork32 (c.hostOrder);
        EXPECT_EQ (platform::parseIpv4 (c.text), wire) << c.text;
        EXPECT_EQ (platform::formatIpv4 (wire), juce::String (c.text));

        const auto* bytes = reinterpret_cast<const uint8_t*> (&wire);
        EXPECT_EQ (bytes[0], (uint8_t) (c.hostOrder >> 24)) << "network order puts the first number first";
        EXPECT_EQ (bytes[3], (uint8_t) c.hostOrder);
    }
}

// The forms that the systems' own parsers read in different ways, or read
// at all: an address is four plain decimal numbers and nothing else.
TEST (Ipv4, AnythingButFourDecimalNumbersIsNoAddress)
{
    const char* const texts[] = {
        "",               "not an address", "192.168.1.x", "256.1.1.1",   "1.2.3.256",  "1.2.3.1000",
        "1.2.3.4.5",      "1.2.3",          "127.1",       "2130706433",  "1..2.3",     "1.2.3.",
        ".1.2.3",         "0x7f.0.0.1",     "010.0.0.1",   "1.2.3.04",    " 1.2.3.4",   "1.2.3.4 ",
        "1.2.3.4\n",      "+1.2.3.4",       "1.-2.3.4",    "1.2.3.4/24",  "１.2.3.4", // a full-width digit
    };

    for (const auto* text : texts)
        EXPECT_EQ (platform::parseIpv4 (text), platform::notAnAddress) << '"' << text << '"';

    EXPECT_EQ (platform::parseIpv4 (nullptr), platform::notAnAddress);
}

TEST (Ipv4, ShortValuesGoBigEndian)
{
    const auto port = platform::hostToNetwork16 (54000);
    const auto* bytes = reinterpret_cast<const uint8_t*> (&port);
    EXPECT_EQ (bytes[0], 0xD2);
    EXPECT_EQ (bytes[1], 0xF0);
}

TEST (Ipv4, FormattingFromManyThreadsKeepsEachResult)
{
    // A formatter that wrote into a buffer of its own would let the texts
    // bleed between threads that format at the same time.
    constexpr int threadCount = 4;
    std::atomic<int> mismatches { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back (
            [t, &mismatches]
            {
                for (uint32_t i = 0; i < 2000; ++i)
                {
                    const auto hostOrder = (10u << 24) | ((uint32_t) t << 16) | i;
                    const auto expected =
                        "10." + juce::String (t) + "." + juce::String (i >> 8) + "." + juce::String (i & 0xFF);
                    if (platform::formatIpv4 (platform::hostToNetwork32 (hostOrder)) != expected)
                        ++mismatches;
                }
            });

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (mismatches.load(), 0);
}
