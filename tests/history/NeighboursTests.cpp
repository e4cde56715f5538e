// The neighbour table lookup, in the test's own network namespace, on
// entries the test puts there itself.

#include "platform/Neighbours.h"

#include "../support/netns/PrivateNetwork.h"

#include <gtest/gtest.h>

TEST (Neighbours, GivesTheTablesCompleteEntriesAndNothingElse)
{
    // Removes any zn0 already present, ignoring errors, so the add below does not find the name
    // taken.
    netns::run ("ip link del zn0 2>/dev/null");
    ASSERT_TRUE (netns::run ("ip link add zn0 type veth peer name zn1 && ip addr add 10.66.0.1/24 dev zn0"
                             " && ip link set zn0 up && ip link set zn1 up"));

    struct Case
    {
        const char* name;
        const char* entry; // the neighbour entry put in the table; null for none
        const char* address;
        const char* expected;
    };
    const Case cases[] = {
        { "permanent", "10.66.0.9 lladdr 02:5A:52:00:00:09 nud permanent", "10.66.0.9", "02:5a:52:00:00:09" },
        { "learnt, now stale", "10.66.0.10 lladdr 02:5a:52:00:0a:10 nud stale", "10.66.0.10", "02:5a:52:00:0a:10" },
        { "reachable", "10.66.0.11 lladdr 0a:00:00:00:00:01 nud reachable", "10.66.0.11", "0a:00:00:00:00:01" },
        { "still being resolved", "10.66.0.12 nud incomplete", "10.66.0.12", "" },
        { "not in the table", nullptr, "10.66.0.13", "" },
        { "an address that only begins like one in the table", nullptr, "10.66.0.1", "" },
        { "not an address", nullptr, "mixer", "" },
        { "empty", nullptr, "", "" },
    };

    // Every entry is placed before any lookup, so each lookup runs against the full table.
    for (const auto& c : cases)
    {
        if (c.entry != nullptr)
        {
            // "replace" rather than "add" still succeeds when the same entry is already there.
            ASSERT_TRUE (netns::run (juce::String ("ip neigh replace ") + c.entry + " dev zn0")) << c.name;
        }
    }

    for (const auto& c : cases)
        EXPECT_EQ (platform::hardwareAddressOf (c.address), juce::String (c.expected)) << c.name;

    // An ASSERT failure returns from the test before this line, leaving zn0 in place; the deletion
    // at the start of the next run removes it.
    netns::run ("ip link del zn0");
}
