#include "firmware/InflateWindow.h"

#include <algorithm>
#include <cstring>
#include <ostream>

namespace
{
// A held buffer this many windows large that is three quarters empty gives
// its memory back.
constexpr size_t shrinkAboveWindows = 16;
} // namespace

InflateWindow::InflateWindow() { std::memset (&zstream, 0, sizeof (zstream)); }

InflateWindow::~InflateWindow()
{
    if (started)
        inflateEnd (&zstream);
}

bool InflateWindow::start (bool passDamageOver)
{
    if (started)
        inflateEnd (&zstream);

    started = false;
    std::memset (&zstream, 0, sizeof (zstream));
    held.clear();
    handedOut = 0;
    lastResult = Z_OK;
    passesDamageOver = passDamageOver;

    if (inflateInit (&zstream) != Z_OK)
        return false;

    started = true;
    zstream.avail_in = 0;
    resetWindow();
    return true;
}

bool InflateWindow::finish()
{
    if (! started)
        return false;

    started = false;
    return inflateEnd (&zstream) == Z_OK;
}

bool InflateWindow::extract (std::ostream& output, PaddedCbcSource& source, std::istream& input, uint32_t count)
{
    if (! started)
        return false;

    if (lastResult != Z_STREAM_END)
    {
        reserveHeld (count);
        for (;;)
        {
            if (zstream.avail_in == 0)
                offerNext (source, input);

            lastResult = inflate (&zstream, Z_NO_FLUSH);
            if (lastResult == Z_STREAM_END)
                break;

            if (! isWindowFullAfterInflate (source))
            {
                // Passing damage over ends with the data part: what came out
                // so far is all there is.
                if (! passesDamageOver || ! source.hasEnded())
                    return false;

                moveWindowToHeld();
                break;
            }

            if (zstream.avail_out == 0)
            {
                moveWindowToHeld();
                if (held.size() >= count)
                    break;
            }
        }
    }

    if (lastResult == Z_STREAM_END)
        moveWindowToHeld();

    handedOut = handOut (output, count);
    return true;
}

bool InflateWindow::verifyEnd (PaddedCbcSource& source, std::istream& input, bool mustEndHere)
{
    if (! started)
        return false;

    bool moreData = ! held.empty();

    while (lastResult != Z_STREAM_END)
    {
        if (zstream.avail_in == 0)
            offerNext (source, input);

        const auto freeBefore = zstream.avail_out;
        lastResult = inflate (&zstream, Z_NO_FLUSH);
        if (lastResult != Z_OK && lastResult != Z_STREAM_END)
            return false;

        // What lies beyond the extracted bytes is not kept.
        if (zstream.avail_out != freeBefore)
        {
            moreData = true;
            resetWindow();
        }
    }

    return ! (mustEndHere && moreData);
}

void InflateWindow::offerNext (PaddedCbcSource& source, std::istream& input)
{
    const auto chunk = source.next (input);
    zstream.next_in = reinterpret_cast<Bytef*> (const_cast<char*> (chunk.data));
    zstream.avail_in = (uInt) chunk.size;
}

// True if the inflate result lets extraction go on. Passing damage over, the
// window counts as full, its unfilled rest zeroed so that no earlier
// window's bytes come out again as data.
bool InflateWindow::isWindowFullAfterInflate (const PaddedCbcSource& source)
{
    if (lastResult == Z_OK)
        return true;

    const bool passedOver =
        passesDamageOver && ! source.hasEnded() && (lastResult == Z_BUF_ERROR || lastResult == Z_DATA_ERROR);
    if (! passedOver)
        return false;

    // The rest of the chunk is given up too, so that every filled window
    // uses up data and the filling ends with the data part.
    std::memset (zstream.next_out, 0, zstream.avail_out);
    zstream.avail_out = 0;
    zstream.avail_in = 0;
    return true;
}

void InflateWindow::resetWindow()
{
    zstream.next_out = reinterpret_cast<Bytef*> (window);
    zstream.avail_out = windowSize;
}

void InflateWindow::moveWindowToHeld()
{
    held.append (window, windowSize - zstream.avail_out);
    resetWindow();
}

// Room for what this call hands out, so that a slice is held once and not
// copied as it grows. The count may come from a size field far beyond the
// data: beyond a slice, held grows only as data arrives.
void InflateWindow::reserveHeld (uint32_t count)
{
    const auto target = held.size() + std::min (count, sliceSize) + 2 * windowSize;
    if (target > held.capacity())
        held.reserve (target);
}

size_t InflateWindow::handOut (std::ostream& output, uint32_t count)
{
    const auto size = std::min ((size_t) count, held.size());
    output.write (held.data(), (std::streamsize) size);
    held.erase (0, size);

    if (held.capacity() > shrinkAboveWindows * windowSize && held.size() < held.capacity() / 4)
        std::string (held).swap (held);

    return size;
}
