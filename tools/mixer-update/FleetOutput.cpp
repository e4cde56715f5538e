#include "FleetOutput.h"

#include <iostream>

namespace
{
constexpr int barWidth = 24;
constexpr double redrawPeriodMs = 200;

juce::String megabytes (juce::int64 bytes) { return juce::String ((double) bytes / 1.0e6, 1); }

juce::String minutesAndSeconds (double seconds)
{
    const auto whole = (int) std::ceil (juce::jmax (0.0, seconds));
    return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
}

juce::String progressBar (juce::int64 sent, juce::int64 size)
{
    const auto filled = size > 0 ? (int) (barWidth * sent / size) : barWidth;
    return "[" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString ("-", barWidth - filled)
           + "]";
}

int quartersPassed (const MixerRow& row) { return row.imageSize > 0 ? (int) (4 * row.bytesSent / row.imageSize) : 4; }
} // namespace

FleetOutput::FleetOutput (Form formToUse) : form (formToUse) {}

juce::String FleetOutput::jsonString (const juce::String& text) { return juce::JSON::toString (juce::var (text)); }

void FleetOutput::emit (const juce::String& line) { std::cout << line.toStdString() << std::endl; }

void FleetOutput::emitEvent (const juce::String& event, const juce::StringArray& fields, const juce::String& plainText)
{
    if (form == Form::json)
    {
        auto all = fields;
        all.insert (0, "\"event\":" + jsonString (event));
        emit ("{" + all.joinIntoString (",") + "}");
        return;
    }

    if (form == Form::live)
        eraseLiveLines();

    emit (plainText);
}

void FleetOutput::started (const juce::String& entryName, juce::int64 imageSize, const juce::String& sha256,
                           const juce::StringArray& interfaces, int mixersWanted)
{
    juce::StringArray quoted;
    for (const auto& address : interfaces)
        quoted.add (jsonString (address));

    emitEvent ("start",
               { "\"entry\":" + jsonString (entryName), "\"image_size\":" + juce::String (imageSize),
                 "\"image_sha256\":" + jsonString (sha256), "\"interfaces\":[" + quoted.joinIntoString (",") + "]",
                 "\"mixers_wanted\":" + juce::String (mixersWanted) },
               "image " + entryName + ", " + juce::String (imageSize) + " bytes, SHA-256 " + sha256 + "\n"
                   + "announcing on " + interfaces.joinIntoString (", ") + "; waiting for "
                   + juce::String (mixersWanted) + (mixersWanted == 1 ? " mixer" : " mixers"));
}

juce::StringArray FleetOutput::rowFields (const MixerRow& row)
{
    return { "\"mixer\":" + jsonString (row.address), "\"bytes_sent\":" + juce::String (row.bytesSent),
             "\"image_size\":" + juce::String (row.imageSize), "\"seconds\":" + juce::String (row.seconds(), 3),
             "\"result\":" + jsonString (row.stateName()) };
}

void FleetOutput::emitRowEvents (const MixerRow& row, size_t index)
{
    if (index >= told.size())
    {
        told.resize (index + 1);
        emitEvent ("connected", { "\"mixer\":" + jsonString (row.address) }, row.address + ": connected");
    }

    auto& seen = told[index];

    for (auto quarter = seen.quarters + 1; quarter <= juce::jmin (3, quartersPassed (row)); ++quarter)
    {
        auto fields = rowFields (row);
        fields.add ("\"percent\":" + juce::String (quarter * 25));
        emitEvent ("progress", fields,
                   row.address + ": " + juce::String (quarter * 25) + " % (" + megabytes (row.bytesSent) + " of "
                       + megabytes (row.imageSize) + " MB)");
    }
    seen.quarters = juce::jmax (seen.quarters, juce::jmin (3, quartersPassed (row)));

    if (row.isFinished() && ! seen.finished)
    {
        seen.finished = true;
        emitEvent ("finished", rowFields (row),
                   row.address + ": " + row.stateName() + ", " + juce::String (row.bytesSent) + " of "
                       + juce::String (row.imageSize) + " bytes in " + juce::String (row.seconds(), 1) + " s");
    }
}

void FleetOutput::update (const std::vector<MixerRow>& rows, const juce::String& status)
{
    if (form == Form::live)
    {
        redraw (rows, status);
        return;
    }

    for (size_t i = 0; i < rows.size(); ++i)
        emitRowEvents (rows[i], i);
}

juce::String FleetOutput::liveLine (const MixerRow& row)
{
    const auto rate = row.bytesPerSecond();
    const auto left = row.isFinished() || rate <= 0
                          ? juce::String ("--:--")
                          : minutesAndSeconds ((double) (row.imageSize - row.bytesSent) / rate);
    return row.address.paddedRight (' ', 15) + " " + progressBar (row.bytesSent, row.imageSize) + " "
           + (megabytes (row.bytesSent) + "/" + megabytes (row.imageSize) + " MB").paddedLeft (' ', 15) + " "
           + (juce::String (rate / 1.0e6, 2) + " MB/s").paddedLeft (' ', 11) + " " + left.paddedLeft (' ', 6)
           + " left  " + row.stateName();
}

void FleetOutput::eraseLiveLines()
{
    if (liveLines > 0)
        std::cout << "\x1b[" << liveLines << "A\x1b[J";
    liveLines = 0;
}

void FleetOutput::redraw (const std::vector<MixerRow>& rows, const juce::String& status)
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    const auto newFinished =
        std::any_of (rows.begin(), rows.end(),
                     [this, &rows] (const MixerRow& row)
                     {
                         const auto index = (size_t) (&row - rows.data());
                         return index >= told.size() || (row.isFinished() && ! told[index].finished);
                     });

    if (! newFinished && now - lastRedrawMs < redrawPeriodMs)
        return;

    lastRedrawMs = now;
    told.resize (rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        told[i].finished = rows[i].isFinished();

    eraseLiveLines();
    for (const auto& row : rows)
        std::cout << liveLine (row).toStdString() << "\n";
    if (status.isNotEmpty())
        std::cout << status.toStdString() << "\n";
    std::cout << std::flush;
    liveLines = (int) rows.size() + (status.isNotEmpty() ? 1 : 0);
}

void FleetOutput::notice (const juce::String& event, const juce::String& text)
{
    emitEvent (event, { "\"message\":" + jsonString (text) }, text);
}

void FleetOutput::peerRefused (const juce::String& address)
{
    const auto text = address + " is not on a network this PC announces on; refused";
    std::cerr << ("mixer-update: " + text).toStdString() << std::endl;

    if (form == Form::json)
        emitEvent ("refused", { "\"address\":" + jsonString (address), "\"message\":" + jsonString (text) }, {});
}

void FleetOutput::adapterSkipped (const juce::String& address, const juce::String& reason)
{
    std::cerr << ("mixer-update: not announcing on " + address + ": " + reason).toStdString() << std::endl;

    if (form == Form::json)
        emitEvent ("adapter-skipped", { "\"address\":" + jsonString (address), "\"reason\":" + jsonString (reason) },
                   {});
}

void FleetOutput::summary (const std::vector<MixerRow>& rows, int mixersWanted, int exitCode,
                           const juce::String& reason)
{
    int updated = 0, failed = 0;
    for (const auto& row : rows)
        (row.state == MixerRow::State::updated ? updated : failed) += 1;

    if (form == Form::live)
    {
        lastRedrawMs = 0;
        redraw (rows, "");
        liveLines = 0;
    }

    emitEvent ("summary",
               { "\"mixers_wanted\":" + juce::String (mixersWanted),
                 "\"connected\":" + juce::String ((int) rows.size()), "\"updated\":" + juce::String (updated),
                 "\"failed\":" + juce::String (failed), "\"exit_code\":" + juce::String (exitCode),
                 "\"reason\":" + jsonString (reason) },
               "summary: " + juce::String (updated) + " of " + juce::String (mixersWanted) + " updated, "
                   + juce::String (failed) + " failed; " + reason + " (exit " + juce::String (exitCode) + ")");
}
