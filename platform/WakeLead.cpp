#include "platform/WakeLead.h"

namespace platform
{
void WakeLead::learn (Clock::time_point target, Clock::time_point woke) noexcept
{
    // One small step per wake-up: a lone late wake-up on a busy machine moves
    // the lead by no more than any other.
    if (woke - target > lead)
        lead = std::min (lead + upStep, largest);
    else
        lead = std::max (lead - downStep, Clock::duration::zero());
}
} // namespace platform
