/*
 * Pumps the JUCE message loop in 2 ms slices until a condition holds or ten seconds pass, or once
 * for 50 ms so that queued messages are delivered.
 */
#include "MessageLoopSupport.h"

bool dispatchUntil (const std::function<bool()>& condition)
{
    const auto giveUpAt = juce::Time::getMillisecondCounter() + 10000;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > giveUpAt)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    return true;
}

void dispatchPendingMessages() { juce::MessageManager::getInstance()->runDispatchLoopUntil (50); }
