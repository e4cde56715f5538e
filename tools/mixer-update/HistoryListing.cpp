/*
 * Reads the update history once and prints it. Notes about lines that could not be read go to the
 * error output first. Then either a heading row and one padded table row per record, or one JSON
 * object per record, is written to the standard output. Records of other mixers are skipped when a
 * mixer is named.
 */
#include "HistoryListing.h"

#include "FleetOutput.h"

namespace
{
struct Column
{
    const char* heading;
    int width;
};

constexpr Column columns[] = {
    { "TIME (UTC)", 24 }, { "MIXER MAC", 17 }, { "ADDRESS", 15 }, { "IMAGE SHA-256", 13 }, { "RESULT", 0 },
};

juce::String rowOf (const juce::StringArray& cells)
{
    juce::String line;
    for (int i = 0; i < cells.size(); ++i)
    {
        const auto width = columns[i].width;
        // Every column except the last is padded to its width plus two spaces; trimEnd then drops
        // the trailing spaces. Each call passes at most one cell per column.
        line << (width > 0 ? cells[i].paddedRight (' ', width) + "  " : cells[i]);
    }
    return line.trimEnd();
}

juce::String orDash (const juce::String& text) { return text.isEmpty() ? juce::String ("-") : text; }
} // namespace

int HistoryListing::print (const UpdateHistory& history, const juce::String& mixer, bool json, std::ostream& out,
                           std::ostream& err)
{
    const auto reading = history.read();

    for (const auto& note : reading.notes)
        FleetOutput::writeErrorLine (err, note);

    if (! json)
    {
        juce::StringArray headings;
        for (const auto& column : columns)
            headings.add (column.heading);
        out << rowOf (headings) << "\n";
    }

    for (const auto& record : reading.records)
    {
        if (mixer.isNotEmpty() && ! record.isOfMixer (mixer))
            continue;

        if (json)
        {
            out << record.toJson().toString() << "\n";
            continue;
        }

        // An empty MAC is shown as "-". The digest is cut to its first shortDigestLength
        // hexadecimal digits, and the result cell joins the code with the result text.
        out << rowOf ({ record.time, orDash (record.mixerHardwareAddress), record.mixerAddress,
                        record.imageSha256.substring (0, shortDigestLength), record.code + " (" + record.result + ")" })
            << "\n";
    }

    out.flush();
    return 0;
}
