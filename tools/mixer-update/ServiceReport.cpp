#include "ServiceReport.h"

#include "FleetOutput.h"
#include "json/JsonLine.h"

namespace
{
juce::String reasonOf (const juce::Result& result, const juce::String& otherwise)
{
    return result.failed() && result.getErrorMessage().isNotEmpty() ? result.getErrorMessage() : otherwise;
}
} // namespace

ServiceReport::ServiceReport (const juce::File& fileToUse, const juce::String& entry, juce::int64 size,
                              const juce::String& digest)
    : file (fileToUse), entryName (entry), sha256 (digest), imageSize (size)
{
}

ServiceReport::~ServiceReport() = default;

bool ServiceReport::open (juce::String& failure)
{
    if (file == juce::File())
        return true;

    if (file.isDirectory())
    {
        failure = "it is a folder";
        return false;
    }

    if (! file.getParentDirectory().isDirectory())
    {
        failure = "its folder " + file.getParentDirectory().getFullPathName() + " does not exist";
        return false;
    }

    // FileOutputStream appends to a file that is there. No buffer: each
    // record is written at once, and a short write is seen as one.
    output = std::make_unique<juce::FileOutputStream> (file, 0);
    if (! output->openedOk())
    {
        failure = reasonOf (output->getStatus(), "it cannot be opened for writing");
        output.reset();
        return false;
    }

    return true;
}

bool ServiceReport::append (const MixerRow& row, juce::String& failure)
{
    if (file == juce::File())
        return true;

    if (output == nullptr)
    {
        failure = "it is not open";
        return false;
    }

    auto line = JsonLine().set ("time", juce::Time::getCurrentTime().toISO8601 (true));
    FleetOutput::setRowFields (line, row);
    line.set ("image_size", imageSize).set ("entry", entryName).set ("image_sha256", sha256);
    // The report's first name for the seconds, kept beside the one the
    // events use, for the scripts that read it.
    line.setSeconds ("duration_s", row.seconds());

    // After whatever another run appended meanwhile.
    const auto end = file.getSize();
    if (! output->setPosition (end) || ! output->writeText (line.toString() + "\n", false, false, "\n"))
    {
        failure = reasonOf (output->getStatus(), "the write failed");
        return false;
    }

    output->flush();
    if (output->getStatus().failed())
    {
        failure = reasonOf (output->getStatus(), "the write failed");
        return false;
    }

    return true;
}
