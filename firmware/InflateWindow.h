#pragma once

#include "firmware/PaddedCbcSource.h"

#include <zlib.h>

#include <cstdint>
#include <iosfwd>
#include <string>

// The decompressor over an archive's data part: inflates into a window of
// 1024 bytes, collects filled windows until a call's count is reached, and
// hands out exactly the count. Its damage policy: a data error, or a data
// part that ends before the compressed stream does, fails extraction,
// unless damaged older data is to be passed over; each window that could
// not be filled then counts as full, its unfilled rest zeroed.
class InflateWindow
{
public:
    static constexpr int windowSize = 1024;

    InflateWindow();
    ~InflateWindow();

    // Starts a new stream, ending any earlier one; false when the
    // decompressor cannot be set up.
    bool start (bool passDamageOver);

    // Ends the stream; false when none was started or zlib reports an error.
    bool finish();

    bool isStarted() const noexcept { return started; }

    // Writes the next count bytes of the decompressed stream (fewer if it
    // ends first); false on damage that the policy does not pass over, and
    // then nothing is written.
    bool extract (std::ostream& output, PaddedCbcSource& source, std::istream& input, uint32_t count);

    // What the last extract wrote.
    size_t lastHandedOut() const noexcept { return handedOut; }

    // Reads the rest of the stream, keeping nothing, and checks that it ends
    // with a valid checksum; with mustEndHere, also that nothing remained
    // beyond what was handed out.
    bool verifyEnd (PaddedCbcSource& source, std::istream& input, bool mustEndHere);

    // The most that one call holds, however large its count: larger counts
    // grow the held bytes only as data arrives.
    static constexpr uint32_t sliceSize = 1u << 20;

private:
    void offerNext (PaddedCbcSource& source, std::istream& input);
    bool isWindowFullAfterInflate (const PaddedCbcSource& source);
    void resetWindow();
    void moveWindowToHeld();
    void reserveHeld (uint32_t count);
    size_t handOut (std::ostream& output, uint32_t count);

    z_stream zstream;
    bool started = false;
    bool passesDamageOver = false;
    int lastResult = Z_OK;
    char window[windowSize];
    std::string held; // inflated, not handed out yet
    size_t handedOut = 0;
};
