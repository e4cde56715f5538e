/*
 * Keeps the user's update history as JSON lines in one current file and one older file beside it.
 * append builds a record's line, makes the folder and takes a lock file. It then rotates the
 * current file to the older name once it reaches rotateAtBytes, and appends. read goes through the
 * older file and then the current one, turning each non-blank line into a record or a note.
 * formatTime writes UTC times itself from milliseconds since 1970, splitting them into a day
 * number and a time of day.
 */
#include "history/UpdateHistory.h"

#include "platform/UserFiles.h"

namespace
{
constexpr const char* programFolder = "ZRV417KLV_UPDATE";
constexpr const char* historyName = "history.jsonl";
constexpr const char* olderName = "history.1.jsonl";
constexpr const char* lockName = "history.lock";

// The civil date of a day counted from 1970-01-01 (the proleptic Gregorian
// calendar, as UTC times are written).
void civilFromDays (juce::int64 days, int& year, int& month, int& day)
{
    // The shift makes day 0 fall on a March 1st, so a year is counted from March and a leap day
    // ends it; a 400-year era is 146097 days. Worked for day 0 (1970-01-01): 719468 gives era 4,
    // dayOfEra 135080, yearOfEra 369, dayOfYear 306 and monthIndex 10. That yields day 1, month 1
    // and year 369 + 1600 + 1 = 1970.
    days += 719468;
    // Subtracting 146096 first makes the division round down for negative days, where C++ would
    // round toward zero.
    const auto era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = days - era * 146097;
    const auto yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const auto dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const auto monthIndex = (5 * dayOfYear + 2) / 153;
    day = (int) (dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    // monthIndex 0 is March; 10 and 11 are January and February, which belong to the next year,
    // hence the +1 below.
    month = (int) (monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = (int) (yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

juce::String twoDigits (int value) { return juce::String (value).paddedLeft ('0', 2); }

// A hardware address with its pairs in lower case and ':' between them.
juce::String normalisedHardwareAddress (const juce::String& text)
{
    // "AA-BB-CC-DD-EE-FF" becomes "aa:bb:cc:dd:ee:ff"; a trimmed IPv4 address passes through
    // unchanged.
    return text.trim().toLowerCase().replaceCharacter ('-', ':');
}

bool isText (const juce::var& value) { return value.isString(); }
bool isNumber (const juce::var& value) { return value.isInt() || value.isInt64() || value.isDouble(); }
} // namespace

JsonLine UpdateHistory::Record::toJson() const
{
    JsonLine line;
    line.set ("time", time)
        .set ("program", program)
        .set ("version", version)
        .set ("archive", archiveName)
        .set ("archive_sha256", archiveSha256)
        .set ("entry", entryName)
        .set ("image_size", imageSize)
        .set ("image_sha256", imageSha256)
        .set ("adapter", adapterAddress)
        .set ("mixer", mixerAddress)
        .set ("mixer_mac", mixerHardwareAddress)
        .set ("bytes_sent", bytesSent)
        .set ("seconds", seconds)
        .set ("result", result)
        .set ("code", code);
    return line;
}

bool UpdateHistory::Record::fromVar (const juce::var& value, Record& record)
{
    const auto* object = value.getDynamicObject();
    if (object == nullptr)
        return false;

    const char* texts[] = { "time", "program", "version", "archive", "archive_sha256", "entry", "image_sha256",
                            "adapter", "mixer", "mixer_mac", "result", "code" };
    const char* numbers[] = { "image_size", "bytes_sent", "seconds" };

    // Every field is checked before any is copied, so a rejected value leaves record untouched.
    for (const auto* name : texts)
        if (! isText (object->getProperty (name)))
            return false;

    for (const auto* name : numbers)
        if (! isNumber (object->getProperty (name)))
            return false;

    record.time = value["time"].toString();
    record.program = value["program"].toString();
    record.version = value["version"].toString();
    record.archiveName = value["archive"].toString();
    record.archiveSha256 = value["archive_sha256"].toString();
    record.entryName = value["entry"].toString();
    record.imageSize = (juce::int64) value["image_size"];
    record.imageSha256 = value["image_sha256"].toString();
    record.adapterAddress = value["adapter"].toString();
    record.mixerAddress = value["mixer"].toString();
    record.mixerHardwareAddress = value["mixer_mac"].toString();
    record.bytesSent = (juce::int64) value["bytes_sent"];
    record.seconds = (double) value["seconds"];
    record.result = value["result"].toString();
    record.code = value["code"].toString();
    return true;
}

bool UpdateHistory::Record::isOfMixer (const juce::String& mixer) const
{
    const auto wanted = normalisedHardwareAddress (mixer);

    // Blank text matches nothing, even a record whose hardware address is empty.
    if (wanted.isEmpty())
        return false;

    // The IPv4 address is compared as given; the hardware address is compared only when known.
    return wanted == mixerAddress || (mixerHardwareAddress.isNotEmpty() && wanted == normalisedHardwareAddress (mixerHardwareAddress));
}

UpdateHistory::UpdateHistory (juce::File fileToUse) : file (std::move (fileToUse)) {}

juce::File UpdateHistory::defaultFile()
{
    return platform::userStateFolder().getChildFile (platform::stateFolderName (programFolder)).getChildFile (historyName);
}

juce::File UpdateHistory::getOlderFile() const { return file.getSiblingFile (olderName); }

bool UpdateHistory::append (const Record& record, juce::String& problem) const
{
    const auto line = record.toJson().toString() + "\n";
    const auto folder = file.getParentDirectory();
    juce::String reason;

    if (! platform::createUserOnlyFolder (folder))
        reason = "its folder cannot be made";
    else
    {
        // The lock keeps two programs from both rotating: the second would
        // move the first one's fresh file over the older records.
        const platform::FileLock lock (folder.getChildFile (lockName));
        // Rotation runs inside the lock and before the append, so the new line lands in the fresh
        // file.
        rotateIfTooBig();

        if (platform::appendToUserOnlyFile (file, line.toRawUTF8(), line.getNumBytesAsUTF8(), reason))
            return true;
    }

    // problem is set only on failure; reason holds what the failing step reported.
    problem = "The update history " + file.getFullPathName() + " cannot be written (" + reason + ")";
    return false;
}

void UpdateHistory::rotateIfTooBig() const
{
    // A rotation that fails (a reader holding the older file on Windows)
    // leaves the file to grow until a later one succeeds.
    if (file.getSize() >= rotateAtBytes)
        file.moveFileTo (getOlderFile());
}

UpdateHistory::Reading UpdateHistory::read() const
{
    Reading reading;
    // Older file first, so records come out oldest first.
    readFile (getOlderFile(), reading);
    readFile (file, reading);
    return reading;
}

void UpdateHistory::readFile (const juce::File& source, Reading& reading)
{
    if (! source.existsAsFile())
        return;

    juce::StringArray lines;
    lines.addLines (source.loadFileAsString());

    for (int i = 0; i < lines.size(); ++i)
    {
        // Blank lines are skipped without a note but still counted, so the line numbers in notes
        // match the file.
        if (lines[i].trim().isEmpty())
            continue;

        juce::var value;
        Record record;

        if (juce::JSON::parse (lines[i], value).wasOk() && Record::fromVar (value, record))
            reading.records.push_back (record);
        else
            reading.notes.add ("line " + juce::String (i + 1) + " of " + source.getFullPathName()
                               + " is damaged; skipped");
    }
}

juce::String UpdateHistory::timeNow() { return formatTime (juce::Time::currentTimeMillis()); }

juce::String UpdateHistory::formatTime (juce::int64 milliseconds)
{
    constexpr juce::int64 msPerDay = 86400000;
    auto days = milliseconds / msPerDay;
    auto ofDay = milliseconds % msPerDay;
    // Division truncates toward zero, so a time before 1970 leaves ofDay negative. For example, -1
    // ms gives days 0 and ofDay -1, moved here to day -1 at 86399999 ms and written
    // 1969-12-31T23:59:59.999Z.
    if (ofDay < 0)
    {
        ofDay += msPerDay;
        --days;
    }

    int year = 0, month = 0, day = 0;
    civilFromDays (days, year, month, day);

    // Seconds of the day, 0 to 86399, are split below into hours, minutes and seconds.
    const auto seconds = (int) (ofDay / 1000);
    return juce::String (year).paddedLeft ('0', 4) + "-" + twoDigits (month) + "-" + twoDigits (day) + "T"
           + twoDigits (seconds / 3600) + ":" + twoDigits (seconds / 60 % 60) + ":" + twoDigits (seconds % 60) + "."
           + juce::String ((int) (ofDay % 1000)).paddedLeft ('0', 3) + "Z";
}
