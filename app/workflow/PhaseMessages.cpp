#include "app/workflow/PhaseMessages.h"

#include "app/workflow/UpdateWorkflow.h"

namespace
{
constexpr int firstCancelEntry = 11; // "Initialize cancel.", then connect and send
constexpr int firstFailureEntry = 14; // I1, then C1 at 23 and S1 at 32
constexpr int failuresPerPhase = 9;

// 0 for the prepare phase, 1 for connect, 2 for send.
int workPhaseIndex (int phase)
{
    return phase == UpdateWorkflow::prepare ? 0 : (phase == UpdateWorkflow::connect ? 1 : 2);
}
} // namespace

int phaseMessages::entryFor (int phaseLeft, int resultCode) noexcept
{
    if (! UpdateWorkflow::isWorkPhase (phaseLeft))
        return none;

    const auto index = workPhaseIndex (phaseLeft);

    if (resultCode == UpdateWorkflow::cancelled)
        return firstCancelEntry + index;

    if (resultCode >= 1 && resultCode <= failuresPerPhase)
        return firstFailureEntry + index * failuresPerPhase + resultCode - 1;

    return none;
}

juce::String phaseMessages::failureCodeFor (int entry)
{
    const auto index = entry - firstFailureEntry;

    if (index < 0 || index >= 3 * failuresPerPhase)
        return {};

    return juce::String::charToString ("ICS"[index / failuresPerPhase]) + juce::String (index % failuresPerPhase + 1);
}
