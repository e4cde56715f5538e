#include "app/workflow/ResultCodes.h"
#include "app/workflow/UpdateWorkflow.h"

#include <gtest/gtest.h>

namespace
{
// The code of the message box a phase shows for a result: "C4", or "" for
// none (success, still running).
juce::String codeShown (int phase, int resultCode)
{
    if (resultCode <= 0)
        return {};
    return UpdateWorkflow::failureCodeFor (UpdateWorkflow::messageEntryFor (phase, resultCode));
}

struct Case
{
    NetResult result;
    int expectedCode;
    const char* expectedBox; // the code in the message box's text
};
} // namespace

// The expectations are the window's documented boxes for each cause, not
// the mapping's own numbers: an adapter whose announcement cannot be sent is
// "Cannot send the update data_C4", a port that cannot be listened on C1.
TEST (ResultCodes, EveryWaitingResultSelectsItsConnectBox)
{
    const Case cases[] = {
        { NetResult::pending, -1, "" },
        { NetResult::ok, 0, "" },
        { NetResult::cannotListen, 1, "C1" },
        { NetResult::noConnection, 2, "C2" },
        { NetResult::cannotSetUpAnnouncement, 2, "C2" },
        { NetResult::cannotAnnounce, 4, "C4" },
    };

    for (const auto& c : cases)
    {
        const auto code = resultCodes::connectCodeFor (c.result);
        EXPECT_EQ (code, c.expectedCode) << (int) c.result;
        EXPECT_EQ (codeShown (UpdateWorkflow::connect, code), juce::String (c.expectedBox)) << (int) c.result;
    }
}

TEST (ResultCodes, EveryTransferResultSelectsItsSendBox)
{
    const Case cases[] = {
        { NetResult::pending, -1, "" },
        { NetResult::ok, 0, "" },
        // The phase tells a cancel by its own stop request, not by a box.
        { NetResult::cancelled, 0, "" },
        { NetResult::noUpdateFile, 1, "S1" },
        { NetResult::cannotSendLength, 2, "S2" },
        { NetResult::cannotSendData, 3, "S3" },
        { NetResult::stalled, 3, "S3" },
    };

    for (const auto& c : cases)
    {
        const auto code = resultCodes::sendCodeFor (c.result);
        EXPECT_EQ (code, c.expectedCode) << (int) c.result;
        EXPECT_EQ (codeShown (UpdateWorkflow::send, code), juce::String (c.expectedBox)) << (int) c.result;
    }
}

TEST (ResultCodes, EveryInterfaceResultSelectsItsPrepareBox)
{
    const Case cases[] = {
        { NetResult::ok, 0, "" },
        { NetResult::cannotQueryInterfaces, 5, "I5" },
        { NetResult::interfaceQueryFailed, 6, "I6" },
        { NetResult::noInterface, 9, "I9" },
    };

    for (const auto& c : cases)
    {
        const auto code = resultCodes::prepareCodeFor (c.result);
        EXPECT_EQ (code, c.expectedCode) << (int) c.result;
        EXPECT_EQ (codeShown (UpdateWorkflow::prepare, code), juce::String (c.expectedBox)) << (int) c.result;
    }

    EXPECT_EQ (codeShown (UpdateWorkflow::prepare, resultCodes::updateFileUnusable), juce::String ("I4"));
}
