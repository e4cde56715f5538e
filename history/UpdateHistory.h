#pragma once

#include "json/JsonLine.h"

#include <juce_core/juce_core.h>

#include <vector>

// The update history of this user: one JSON line for every transfer that
// began, from the window or from mixer-update, in a file only the user can
// read. Each record is appended with one write and flushed, so that two
// programs at once never tear a line; past rotateAtBytes the file becomes
// the one older file, replacing what that held. Reading skips a damaged line
// with a note.
class UpdateHistory
{
public:
    struct Record
    {
        juce::String time; // UTC, ISO 8601 ("2026-12-13T16:05:09.125Z")
        juce::String program, version;
        juce::String archiveName, archiveSha256, entryName;
        juce::int64 imageSize = 0;
        juce::String imageSha256;
        juce::String adapterAddress; // the PC's adapter on the mixer's network
        juce::String mixerAddress, mixerHardwareAddress; // the MAC: empty when unknown
        juce::int64 bytesSent = 0;
        double seconds = 0;
        juce::String result; // in words
        juce::String code; // the result's short name

        JsonLine toJson() const;

        // False when the value is not a record (a field missing or of the
        // wrong type).
        static bool fromVar (const juce::var& value, Record& record);

        // True when the text names this record's mixer: its hardware address
        // (any case, ':' or '-' between the pairs) or its IPv4 address.
        bool isOfMixer (const juce::String& mixer) const;
    };

    // The history in the given file; the older file lies beside it.
    explicit UpdateHistory (juce::File file = defaultFile());

    // history.jsonl in the program's folder under the user's state folder.
    static juce::File defaultFile();

    const juce::File& getFile() const noexcept { return file; }
    juce::File getOlderFile() const;

    // Appends the record, rotating first where the file has grown too big.
    // False, with a sentence naming the file and the reason in problem, when
    // it cannot be written: the update it records goes on regardless.
    bool append (const Record& record, juce::String& problem) const;

    struct Reading
    {
        std::vector<Record> records; // oldest first
        juce::StringArray notes; // one per damaged line skipped
    };

    // The older file's records, then the current one's; a file that is not
    // there holds none.
    Reading read() const;

    // The current UTC time as records give it.
    static juce::String timeNow();
    static juce::String formatTime (juce::int64 millisecondsSinceEpoch);

    static constexpr juce::int64 rotateAtBytes = 4 * 1024 * 1024;

private:
    void rotateIfTooBig() const;
    static void readFile (const juce::File& source, Reading& reading);

    juce::File file;
};
