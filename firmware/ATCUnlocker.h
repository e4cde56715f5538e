#pragma once

#include "firmware/ATCHeader.h"

#include <cstdint>
#include <iosfwd>
#include <memory>

class ATCUnlocker_impl;

// Reads an encrypted archive (".atc"): finds it in a stream, checks its
// token, version and password, lists its entries and hands out their
// contents, which follow each other in one compressed stream. Its parts,
// each testable alone: ArchiveLocator, ArchiveCipher (over the cipher
// files), PaddedCbcSource and InflateWindow; ATCUnlocker.cpp shows how an
// archive flows through them. The window and the tools reach it only
// through FirmwareArchive.
//
// Call order: open once, then getEntryCount, getEntry and extract as needed,
// then close. extract must get the stream that open read, untouched in
// between. No operation throws; failures are the result codes below (memory
// that runs out fails open with 7 and extraction with 12).
class ATCUnlocker
{
public:
    enum Result
    {
        ok = 0,
        notAnArchive = 3, // no token, no valid appended archive, or too short
        wrongPassword = 4, // the stream is left at offset 0
        markedBroken = 6,
        damagedHeader = 7, // no header lines, a malformed "Fn_" line, or a truncated header
        unsupportedVersion = 8, // 0x6A to 0xC7
        noSuchEntry = 11,
        decompressionFailed = 12 // also: the data part is damaged or truncated
    };

    ATCUnlocker();
    ~ATCUnlocker();

    // One unlocker reads one stream: a copy would share its decompressor.
    ATCUnlocker (const ATCUnlocker&) = delete;
    ATCUnlocker& operator= (const ATCUnlocker&) = delete;

    // The password must give access to 32 bytes. A null password only
    // locates the archive: 0 with no entries.
    Result open (std::istream& input, const char* password);

    int getEntryCount() const;

    // Copies entry number index; the record stays unchanged on 11.
    Result getEntry (ATCEntry& entry, uint32_t index) const;

    // Writes the next count bytes of the decompressed stream (fewer if the
    // stream ends first). With a current-format archive a damaged or
    // truncated data part gives 12 and nothing is written by the call.
    Result extract (std::ostream& output, std::istream& input, uint32_t count);

    // Writes the next size bytes of the decompressed stream (fewer if the
    // stream ends first) like extract, but in slices of at most sliceSize
    // bytes, so that no more than a slice is held whatever the size field
    // says.
    Result extractEntry (std::ostream& output, std::istream& input, int64_t size);

    static constexpr uint32_t sliceSize = 1u << 20; // as InflateWindow::sliceSize

    // Reads the rest of the compressed stream, discarding whatever it holds
    // beyond the bytes extracted so far, and checks that the stream ends with
    // a valid checksum: 0 if so, else 12. extract can check the checksum
    // only when a call reaches the stream's end, which one whose count is a
    // multiple of 1024 need not.
    Result verifyStreamEnd (std::istream& input);

    // The same, but also 12 when the stream holds more than the bytes
    // extracted so far: the entries' sizes must account for all of it.
    Result verifyStreamEndsHere (std::istream& input);

    // Data errors fail both formats (12). Allowed, the older format instead
    // passes them over, as its own reader did: each window that could not
    // be filled is completed with zero bytes, until the data part is used
    // up; verifyStreamEnd then fails unless the stream still ended with a
    // valid checksum. For recovering old files only: what comes out may be
    // wrong. Call before open.
    void allowDamagedOlderData (bool allow);

    Result close();

    // The format version read by open (0x69, the current format's, before).
    int32_t getVersion() const;

private:
    std::unique_ptr<ATCUnlocker_impl> impl;
};
