#include "ServiceReport.h"

#include "FleetOutput.h"

ServiceReport::ServiceReport (const juce::File& fileToUse, const juce::String& entry, juce::int64 size,
                              const juce::String& digest)
    : file (fileToUse), entryName (entry), sha256 (digest), imageSize (size)
{
}

bool ServiceReport::append (const MixerRow& row)
{
    if (file == juce::File())
        return true;

    const auto finishedAt = juce::Time::getCurrentTime();
    juce::StringArray fields;
    fields.add ("\"time\":" + FleetOutput::jsonString (finishedAt.toISO8601 (true)));
    fields.add ("\"mixer\":" + FleetOutput::jsonString (row.address));
    fields.add ("\"entry\":" + FleetOutput::jsonString (entryName));
    fields.add ("\"image_size\":" + juce::String (imageSize));
    fields.add ("\"image_sha256\":" + FleetOutput::jsonString (sha256));
    fields.add ("\"bytes_sent\":" + juce::String (row.bytesSent));
    fields.add ("\"duration_s\":" + juce::String (row.seconds(), 3));
    fields.add ("\"result\":" + FleetOutput::jsonString (row.stateName()));

    juce::FileOutputStream output (file);
    return output.openedOk() && output.writeText ("{" + fields.joinIntoString (",") + "}\n", false, false, "\n")
           && (output.flush(), output.getStatus().wasOk());
}
