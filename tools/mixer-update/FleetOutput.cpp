/*
 * Turns the controller's mixer rows into what the user sees, in the form chosen at construction.
 * In the live form update() only redraws a block of lines, at most once per 200 ms unless a mixer
 * arrives or finishes, and every other line first erases that block with terminal escapes so the
 * next redraw puts it back below. In the plain and JSON forms update() compares each row with the
 * per-mixer told record and emits connected, 25, 50 and 75 % progress and finished events once
 * each. Errors always go to the error output behind the tool's name, and some are also written as
 * a JSON event on the standard output.
 */
#include "FleetOutput.h"
#include "ToolName.h"

#include "firmware/SizeUnits.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int barWidth = 24;
constexpr double redrawPeriodMs = 200;
constexpr auto bytesPerMegabyte = (double) SizeUnits::bytesPerMegabyte;

juce::String minutesAndSeconds (double seconds)
{
    // Rounds up, so 61.2 seconds left reads 1:02, and a negative estimate is clamped to 0:00.
    const auto whole = (int) std::ceil (juce::jmax (0.0, seconds));
    return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
}

juce::String progressBar (juce::int64 sent, juce::int64 size)
{
    // Fills cells in proportion to the bytes sent: 500 of 1000 bytes gives 24 * 500 / 1000 = 12
    // '#' and 12 '-'. An image size of 0 draws a full bar.
    const auto filled = size > 0 ? (int) (barWidth * sent / size) : barWidth;
    return "[" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString ("-", barWidth - filled)
           + "]";
}

// Counts whole quarters sent, rounded down: 600 of 1000 bytes gives 4 * 600 / 1000 = 2. An image
// size of 0 counts as all four quarters.
int quartersPassed (const MixerRow& row) { return row.imageSize > 0 ? (int) (4 * row.bytesSent / row.imageSize) : 4; }

// An event's line: its name first, then its fields.
JsonLine event (const juce::String& name) { return JsonLine().set ("event", name); }
} // namespace

FleetOutput::FleetOutput (Form formToUse, std::ostream& outToUse, std::ostream& errorsToUse)
    : form (formToUse), out (outToUse), errors (errorsToUse)
{
}

juce::String FleetOutput::megabytes (juce::int64 bytes) { return juce::String ((double) bytes / bytesPerMegabyte, 1); }

// std::endl flushes, so each line reaches a pipe or file as soon as it is made.
void FleetOutput::emit (const juce::String& line) { out << line.toStdString() << std::endl; }

void FleetOutput::emitError (const juce::String& line)
{
    // The live lines are redrawn below whatever the error output put between.
    if (form == Form::live)
        eraseLiveLines();

    writeErrorLine (errors, line);
}

void FleetOutput::writeErrorLine (std::ostream& errors, const juce::String& text)
{
    errors << (juce::String (toolName) + ": " + text).toStdString() << std::endl;
}

void FleetOutput::emitEvent (const JsonLine& line, const juce::String& plainText)
{
    // In the JSON form only the object is written; the plain text is used by the live and plain
    // forms.
    if (form == Form::json)
    {
        emit (line.toString());
        return;
    }

    if (form == Form::live)
        eraseLiveLines();

    emit (plainText);
}

void FleetOutput::started (const juce::String& entryName, juce::int64 imageSize, const juce::String& sha256,
                           const juce::StringArray& interfaces, int mixersWanted)
{
    juce::Array<juce::var> addresses;
    for (const auto& address : interfaces)
        addresses.add (address);

    emitEvent (event ("start")
                   .set ("entry", entryName)
                   .set ("image_size", imageSize)
                   .set ("image_sha256", sha256)
                   .set ("interfaces", addresses)
                   .set ("mixers_wanted", mixersWanted),
               "image " + entryName + ", " + juce::String (imageSize) + " bytes, SHA-256 " + sha256 + "\n"
                   + "announcing on " + interfaces.joinIntoString (", ") + "; waiting for "
                   + juce::String (mixersWanted) + (mixersWanted == 1 ? " mixer" : " mixers"));
}

void FleetOutput::setRowFields (JsonLine& line, const MixerRow& row)
{
    line.set ("mixer", row.address)
        .set ("bytes_sent", row.bytesSent)
        .set ("image_size", row.imageSize)
        .setSeconds ("seconds", row.seconds())
        .set ("result", row.stateName());
}

void FleetOutput::emitRowEvents (const MixerRow& row, size_t index)
{
    // The first time an index is seen, that mixer is told as connected. update() passes rows in
    // order from 0, so told grows one entry at a time.
    if (index >= told.size())
    {
        told.resize (index + 1);
        emitEvent (event ("connected").set ("mixer", row.address), row.address + ": connected");
    }

    auto& seen = told[index];

    // Quarters are capped at 3, so no 100 % progress event is made and the finished event tells
    // the end instead. A jump from 0 to 2 quarters in one turn emits both the 25 % and the 50 %
    // event.
    for (auto quarter = seen.quarters + 1; quarter <= juce::jmin (3, quartersPassed (row)); ++quarter)
    {
        auto line = event ("progress");
        setRowFields (line, row);
        line.set ("percent", quarter * 25);
        emitEvent (line, row.address + ": " + juce::String (quarter * 25) + " % (" + megabytes (row.bytesSent) + " of "
                             + megabytes (row.imageSize) + " MB)");
    }
    // jmax keeps the told count from going back if a later row reports fewer bytes.
    seen.quarters = juce::jmax (seen.quarters, juce::jmin (3, quartersPassed (row)));

    // A mixer's finished event is emitted once, on the first turn its state is no longer sending.
    if (row.isFinished() && ! seen.finished)
    {
        seen.finished = true;
        auto line = event ("finished");
        setRowFields (line, row);
        emitEvent (line, row.address + ": " + row.stateName() + ", " + juce::String (row.bytesSent) + " of "
                             + juce::String (row.imageSize) + " bytes in " + juce::String (row.seconds(), 1) + " s");
    }
}

void FleetOutput::update (const std::vector<MixerRow>& rows, const juce::String& status)
{
    // The live form emits no per-mixer events; the redrawn lines show connections, progress and
    // results instead.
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
    // Time left is the bytes still to send divided by the average rate so far. Finished rows, and
    // rows with no rate yet, show --:--.
    const auto left = row.isFinished() || rate <= 0
                          ? juce::String ("--:--")
                          : minutesAndSeconds ((double) (row.imageSize - row.bytesSent) / rate);
    return row.address.paddedRight (' ', 15) + " " + progressBar (row.bytesSent, row.imageSize) + " "
           + (megabytes (row.bytesSent) + "/" + megabytes (row.imageSize) + " MB").paddedLeft (' ', 15) + " "
           + (juce::String (rate / bytesPerMegabyte, 2) + " MB/s").paddedLeft (' ', 11) + " " + left.paddedLeft (' ', 6)
           + " left  " + row.stateName();
}

void FleetOutput::eraseLiveLines()
{
    // ESC [ n A moves the cursor up over the n lines drawn last, and ESC [ J erases from there to
    // the end of the screen.
    if (liveLines > 0)
        out << "\x1b[" << liveLines << "A\x1b[J" << std::flush;
    liveLines = 0;
}

void FleetOutput::redraw (const std::vector<MixerRow>& rows, const juce::String& status)
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    // A mixer not drawn before, or one that has finished since the last drawing, forces a redraw
    // past the throttle. The index is taken from the element's place in the contiguous vector.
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
    // In the live form, told[].finished records what has already been drawn, so the same finish
    // does not force another immediate redraw.
    told.resize (rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        told[i].finished = rows[i].isFinished();

    eraseLiveLines();
    for (const auto& row : rows)
        out << liveLine (row).toStdString() << "\n";
    if (status.isNotEmpty())
        out << status.toStdString() << "\n";
    out << std::flush;
    // Remembers how many lines the next erase must climb over; the status line is counted only
    // when it was written.
    liveLines = (int) rows.size() + (status.isNotEmpty() ? 1 : 0);
}

void FleetOutput::notice (const juce::String& name, const juce::String& text, const juce::String& mixer)
{
    auto line = event (name);
    if (mixer.isNotEmpty())
        line.set ("mixer", mixer);
    // The same text serves as the JSON message field and as the plain line.
    emitEvent (line.set ("message", text), text);
}

void FleetOutput::error (const juce::String& text) { emitError (text); }

void FleetOutput::reportFailed (const juce::File& report, const juce::String& reason)
{
    const auto text = "cannot append to " + report.getFullPathName() + ": " + reason;
    emitError (text);

    // In the plain and live forms only the error output tells this; JSON readers of the standard
    // output also get an event.
    if (form == Form::json)
        emit (event ("report-failed").set ("file", report.getFullPathName()).set ("message", text).toString());
}

void FleetOutput::peerRefused (const juce::String& address)
{
    const auto text = address + " is not on a network this PC announces on; refused";
    emitError (text);

    if (form == Form::json)
        emit (event ("refused").set ("address", address).set ("message", text).toString());
}

void FleetOutput::adapterSkipped (const juce::String& address, const juce::String& reason)
{
    emitError ("not announcing on " + address + ": " + reason);

    if (form == Form::json)
        emit (event ("adapter-skipped").set ("address", address).set ("reason", reason).toString());
}

void FleetOutput::adapterAnnouncing (const juce::String& address)
{
    const auto text = "announcing on " + address + " again";
    emitEvent (event ("adapter-announcing").set ("address", address).set ("message", text), text);
}

void FleetOutput::firewallBlocks (const platform::firewall::Verdict& verdict, const juce::String& text)
{
    emitError (text);

    if (form != Form::json)
        return;

    juce::Array<juce::var> profiles;
    for (const auto& name : platform::firewall::profileNames (verdict.profiles))
        profiles.add (name);

    emit (event ("firewall-blocks")
              .set ("profiles", profiles)
              .set ("cause", juce::String (platform::firewall::causeName (verdict.cause)))
              .set ("rule", verdict.ruleName)
              .set ("message", text)
              .toString());
}

void FleetOutput::summary (const std::vector<MixerRow>& rows, int mixersWanted, int exitCode,
                           const juce::String& reason)
{
    int updated = 0, failed = 0;
    // Every row that is not updated counts as failed, including rows still sending, stalled or
    // cancelled.
    for (const auto& row : rows)
        (row.state == MixerRow::State::updated ? updated : failed) += 1;

    if (form == Form::live)
    {
        // Zeroing the last redraw time lets the throttle pass, so the final state is drawn.
        // Zeroing liveLines afterwards means the summary is written below that drawing instead of
        // erasing it.
        lastRedrawMs = 0;
        redraw (rows, "");
        liveLines = 0;
    }

    emitEvent (event ("summary")
                   .set ("mixers_wanted", mixersWanted)
                   .set ("connected", (int) rows.size())
                   .set ("updated", updated)
                   .set ("failed", failed)
                   .set ("exit_code", exitCode)
                   .set ("reason", reason),
               "summary: " + juce::String (updated) + " of " + juce::String (mixersWanted) + " updated, "
                   + juce::String (failed) + " failed; " + reason + " (exit " + juce::String (exitCode) + ")");
}
