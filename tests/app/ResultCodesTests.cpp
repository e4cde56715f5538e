#include "app/workflow/ResultCodes.h"
#include "app/workflow/PhaseMessages.h"
#include "app/workflow/UpdateWorkflow.h"
#include "resources/GuideTexts.h"
#include "resources/TxtLoader.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// The code of the message box a phase shows for a result: "C4", or "" for
// none (success, still running).
juce::String codeShown (int phase, int resultCode)
{
    if (resultCode <= 0)
        return {};
    return phaseMessages::failureCodeFor (phaseMessages::entryFor (phase, resultCode));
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

// The codes the window can raise, taken from the mapping itself over every
// result net/ can give, and from the workflow's own failures: each has an
// explanation in both languages, and no other code has one.
TEST (ResultCodes, EveryCodeTheWindowRaisesIsExplainedAndNoOther)
{
    std::set<juce::String> raised = { "I" + juce::String (resultCodes::updateFileUnusable),
                                      "C" + juce::String (UpdateWorkflow::connectFailed),
                                      "S" + juce::String (UpdateWorkflow::sendFailed) };

    for (int value = (int) NetResult::pending; value <= (int) NetResult::stalled; ++value)
    {
        const auto result = (NetResult) value;
        const std::pair<const char*, int> codes[] = { { "I", resultCodes::prepareCodeFor (result) },
                                                      { "C", resultCodes::connectCodeFor (result) },
                                                      { "S", resultCodes::sendCodeFor (result) } };
        for (const auto& [phase, code] : codes)
            if (code > 0)
                raised.insert (phase + juce::String (code));
    }

    for (const auto* phase : { "I", "C", "S" })
        for (int number = 1; number <= 9; ++number)
        {
            const auto code = phase + juce::String (number);
            SCOPED_TRACE (code);

            for (const auto language : { TxtLoader::english, TxtLoader::japanese })
                EXPECT_EQ (GuideTexts::explain (code, language).isNotEmpty(), raised.count (code) == 1);
        }
}
