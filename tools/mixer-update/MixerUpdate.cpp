#include "MixerUpdate.h"

#include "ServiceReport.h"

#include "net/Broadcast.h"
#include "net/Initializer.h"
#include "platform/Platform.h"

#include <algorithm>
#include <iostream>

namespace
{
double now() { return juce::Time::getMillisecondCounterHiRes(); }

using Code = MixerUpdateOptions::ExitCode;

constexpr int turnMs = 20;
constexpr int listenPatienceMs = 2000;

Code exitCodeFor (ArchiveError result)
{
    switch (result)
    {
        case ArchiveError::none:
            return Code::allUpdated;
        case ArchiveError::unreadable:
        case ArchiveError::notAnArchive:
        case ArchiveError::unsupportedVersion:
        case ArchiveError::cannotStore:
            return Code::archiveUnreadable;
        case ArchiveError::wrongPassword:
            return Code::wrongPassword;
        case ArchiveError::markedBroken:
        case ArchiveError::damagedHeader:
        case ArchiveError::unusableEntry:
        case ArchiveError::damagedData:
        case ArchiveError::shortEntry:
        case ArchiveError::notFirmware:
            return Code::archiveDamaged;
        case ArchiveError::noSuchEntry:
        case ArchiveError::ambiguousEntry:
            return Code::usageError;
    }
    return Code::archiveUnreadable;
}

MixerRow::State judge (const FleetServer::MixerStatus& status, juce::int64 imageSize)
{
    if (status.result == -1)
        return MixerRow::State::sending;

    // A transfer stopped on request also ends with 0, short of the end.
    return status.result == 0 && status.imageBytesSent == imageSize ? MixerRow::State::updated
                                                                    : MixerRow::State::failed;
}
} // namespace

MixerUpdate::MixerUpdate (const MixerUpdateOptions& optionsToUse, FleetOutput::Form form)
    : options (optionsToUse), output (form)
{
}

MixerUpdate::~MixerUpdate() = default;

int MixerUpdate::finish (int code, const juce::String& reason)
{
    // The image goes before the summary, so that what the summary says is
    // already true of the disk.
    image.remove();
    output.update (rows, {});
    output.summary (rows, options.mixers, code, reason);
    return code;
}

int MixerUpdate::run()
{
    if (const auto code = unlockImage(); code != Code::allUpdated)
        return finish (code, image.getFailure());

    if (platform::wasInterrupted())
        return finish (Code::interrupted, "interrupted");

    Initializer initializer (
        [this] (std::vector<platform::InterfaceAddress>& found)
        {
            const auto query = platform::listIpv4Interfaces (found);
            if (! options.interfaces.isEmpty())
                found.erase (
                    std::remove_if (found.begin(), found.end(),
                                    [this] (const platform::InterfaceAddress& entry)
                                    { return ! options.interfaces.contains (platform::formatIpv4 (entry.address)); }),
                    found.end());
            return query;
        });

    if (const auto code = findInterfaces (initializer); code != Code::allUpdated)
        return finish (code,
                       "no usable network interface"
                           + (options.interfaces.isEmpty() ? juce::String()
                                                           : " among " + options.interfaces.joinIntoString (", ")));

    ServiceReport report (options.report, image.getEntryName(), image.getSize(), image.getSha256());
    FleetServer fleet (image.getFile(), options.mixers);

    if (const auto code = startListening (fleet); code != Code::allUpdated)
        return finish (code, code == Code::portTaken ? "TCP port 54000 is taken" : "interrupted");

    output.started (image.getEntryName(), image.getSize(), image.getSha256(), interfaces, options.mixers);
    return serve (fleet, initializer, report);
}

int MixerUpdate::unlockImage() { return exitCodeFor (image.unlock (options.archive, options.entry, options.password)); }

int MixerUpdate::findInterfaces (Initializer& initializer)
{
    if (initializer.getResult() != 0)
        return Code::noInterface;

    for (int i = 0; i < initializer.getAddressCount(); ++i)
        interfaces.add (initializer.getAddress (i));

    // Every interface asked for must be there.
    for (const auto& wanted : options.interfaces)
        if (! interfaces.contains (wanted))
            return Code::noInterface;

    return Code::allUpdated;
}

int MixerUpdate::startListening (FleetServer& fleet)
{
    fleet.startThread();

    // Announce only once the port is ours, so that no mixer is called to a
    // port that someone else answers.
    const auto giveUpAt = now() + listenPatienceMs;
    while (! fleet.isListening() && fleet.getResult() == -1 && now() < giveUpAt && ! platform::wasInterrupted())
        juce::Thread::sleep (1);

    if (platform::wasInterrupted())
        return Code::interrupted;

    return fleet.isListening() ? Code::allUpdated : Code::portTaken;
}

int MixerUpdate::serve (FleetServer& fleet, Initializer& initializer, ServiceReport& report)
{
    auto broadcast = std::make_unique<Broadcast> (&initializer);
    broadcast->startThread();

    auto lastArrival = now();
    size_t arrivals = 0;
    bool cannotAnnounce = false;

    for (;;)
    {
        const auto interrupted = platform::wasInterrupted();

        if (interrupted || cannotAnnounce)
        {
            // Quiet first, then every transfer ends, then the rows say so.
            broadcast.reset();
            fleet.stopAccepting();
            fleet.cancelTransfers();
            refreshRows (fleet, report, true);
            return interrupted ? finish (Code::interrupted, "interrupted")
                               : finish (Code::cannotAnnounce, "the announcements could not be sent");
        }

        refreshRows (fleet, report, false);
        const auto accepting = fleet.getResult() == -1 && (int) rows.size() < options.mixers && ! timedOut;
        output.update (rows, statusLine (accepting));

        if (rows.size() > arrivals)
        {
            arrivals = rows.size();
            lastArrival = now();
        }

        if (accepting && options.timeoutSeconds > 0 && now() - lastArrival > options.timeoutSeconds * 1000.0)
        {
            timedOut = true;
            fleet.stopAccepting();
            output.notice ("timeout",
                           "no new mixer for " + juce::String (options.timeoutSeconds) + " s: stopped waiting");
        }

        if (! accepting && broadcast != nullptr)
            broadcast.reset();

        if (broadcast != nullptr && broadcast->getResult() > 0)
            cannotAnnounce = true;

        const auto allFinished =
            std::all_of (rows.begin(), rows.end(), [] (const MixerRow& row) { return row.isFinished(); });
        if (! accepting && allFinished)
            break;

        juce::Thread::sleep (turnMs);
    }

    const auto updated = countRows (MixerRow::State::updated);
    if (updated >= options.mixers)
        return finish (Code::allUpdated, "every mixer updated");
    if (timedOut)
        return finish (Code::timedOut, juce::String ((int) rows.size()) + " of " + juce::String (options.mixers)
                                           + " mixers connected before the time-out");
    return finish (Code::mixerFailed, juce::String ((int) rows.size() - updated) + " mixer(s) not updated");
}

void MixerUpdate::refreshRows (FleetServer& fleet, ServiceReport& report, bool interrupted)
{
    const auto statuses = fleet.poll();

    for (size_t i = 0; i < statuses.size(); ++i)
    {
        if (i == rows.size())
        {
            MixerRow row;
            row.address = statuses[i].address;
            row.imageSize = image.getSize();
            row.startedMs = statuses[i].acceptedMs;
            rows.push_back (row);
        }

        auto& row = rows[i];
        if (row.isFinished())
            continue;

        row.bytesSent = statuses[i].imageBytesSent;
        row.endedMs = statuses[i].result != -1 ? statuses[i].endedMs : now();
        row.state = judge (statuses[i], image.getSize());

        if (interrupted && row.state != MixerRow::State::updated)
            row.state = MixerRow::State::cancelled;

        if (row.isFinished() && ! report.append (row))
            output.notice ("report-failed", "cannot append to " + options.report.getFullPathName());
    }
}

juce::String MixerUpdate::statusLine (bool accepting) const
{
    const auto updated = countRows (MixerRow::State::updated);
    auto line = juce::String (updated) + " of " + juce::String (options.mixers) + " updated";

    if (accepting)
        line << "; announcing, waiting for " << juce::String (options.mixers - (int) rows.size()) << " more";

    return line;
}

int MixerUpdate::countRows (MixerRow::State state) const
{
    return (int) std::count_if (rows.begin(), rows.end(), [state] (const MixerRow& row) { return row.state == state; });
}
