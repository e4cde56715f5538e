/*
 * Copies one poll's mixer totals, sent bytes and stall flag into the atomics.
 */
#include "app/workflow/TransferCounter.h"

void TransferCounter::take (const UpdateSession::Mixer& mixer) noexcept
{
    total = mixer.bytesTotal;
    sent = mixer.bytesSent;
    stalled = mixer.stalled;
}
