/*
 * Runs one fleet update. run() unlocks the firmware image, finds the IPv4 interfaces to announce
 * on, reads the image's bytes once, and opens the report and the history recorder before the
 * session starts and waits for its port. serve() then polls the session every 20 ms, tells the
 * output about adapters, leavers and refused peers, mirrors the session's mixers into rows, and
 * appends each finished row to the report and the history exactly once. Every way out goes through
 * finish() or fail(), which remove the image before printing the summary.
 */
#include "MixerUpdate.h"
#include "ToolName.h"

#include "ServiceReport.h"

#include "history/DeliveryRecorder.h"
#include "net/Acceptor.h"
#include "net/Initializer.h"
#include "platform/Platform.h"
#include "resources/GuideTexts.h"
#include "resources/TxtLoader.h"
#include "tools/common/ArchiveExitCodes.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace
{
double now() { return juce::Time::getMillisecondCounterHiRes(); }

using Code = MixerUpdateOptions::ExitCode;

constexpr int turnMs = 20;
constexpr int listenPatienceMs = 2000;

// What the summary says after Ctrl-C, whenever it comes.
constexpr const char* interruptedReason = "interrupted";

// Any result other than the four named here counts as failed.
MixerRow::State judge (NetResult result)
{
    switch (result)
    {
        case NetResult::pending:
            return MixerRow::State::sending;
        case NetResult::ok:
            return MixerRow::State::updated;
        case NetResult::stalled:
            return MixerRow::State::stalled;
        case NetResult::cancelled:
            return MixerRow::State::cancelled;
        default:
            return MixerRow::State::failed;
    }
}

// Why an adapter does not announce; empty while it does (or has not begun).
juce::String whyNotAnnouncing (Broadcast::AdapterState state)
{
    // Starting and announcing give no reason, so an adapter that has not begun yet is never told
    // as skipped.
    switch (state)
    {
        case Broadcast::AdapterState::cannotSetUp:
            return "its announcement socket cannot be set up";
        case Broadcast::AdapterState::cannotSend:
            return "the adapter is switched off or cannot be reached";
        case Broadcast::AdapterState::noCarrier:
            return "the cable is unplugged";
        case Broadcast::AdapterState::starting:
        case Broadcast::AdapterState::announcing:
            break;
    }

    return {};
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
    // A last update emits the events for rows that changed since the last turn, so the summary
    // follows them.
    output.update (rows, {});
    output.summary (rows, options.mixers, code, reason);
    return code;
}

int MixerUpdate::fail (int code, const juce::String& reason)
{
    // fail() also names the reason on the error output; finish() alone is used for interrupts and
    // normal ends.
    output.error (reason);
    return finish (code, reason);
}

int MixerUpdate::run()
{
    // Each step helper returns Code::allUpdated to mean "go on"; any other value is the exit code.
    if (const auto code = unlockImage(); code != Code::allUpdated)
        return fail (code, image.getFailure());

    // A Ctrl-C during the unlock ends the run here, before any socket is opened.
    if (platform::wasInterrupted())
        return finish (Code::interrupted, interruptedReason);

    Initializer initializer (
        [this] (std::vector<platform::InterfaceAddress>& found)
        {
            // When --interface is given, only interfaces whose formatted address is listed are
            // kept; the query's own result is still what is returned.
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
        return fail (code, missingInterfaces.isEmpty()
                               ? juce::String ("no usable network interface")
                               : "no usable network interface with the address "
                                     + missingInterfaces.joinIntoString (", ") + " (--interface)");

    // The bytes are read only once the interfaces are known, and a read failure is mapped to an
    // exit code the same way as an unlock failure.
    if (const int code = archiveexit::exitCodeFor (image.read()); code != Code::allUpdated)
        return fail (code, image.getFailure());

    // Before anything is announced: a record the user asked for must not be
    // found unwritable only once a mixer has been served.
    ServiceReport report (options.report, image.getEntryName(), image.getSize(), image.getSha256());
    if (juce::String why; ! report.open (why))
        return fail (Code::reportUnwritable,
                     "cannot open the report " + options.report.getFullPathName() + " for appending: " + why);

    // The recorder is built before any mixer can connect, so refreshRows() can always use it. It
    // gets the archive, the entry name, the shared bytes and the digest, and the networks found.
    recorder = std::make_unique<DeliveryRecorder> (UpdateHistory(), toolName, ZRV_VERSION,
                                                   DeliveryRecorder::Firmware { options.archive, image.getEntryName(), image.getBytes(),
                                                                               image.getSha256() },
                                                   AnnouncedNetworks::of (initializer));

    UpdateSession::Options sessionOptions;
    sessionOptions.mixersWanted = options.mixers;
    sessionOptions.stallLimitMs = options.stallLimitMs();
    // The stall notice is given at the same moment as the stall limit is reached.
    sessionOptions.stallNoticeMs = sessionOptions.stallLimitMs;
    UpdateSession session (image.getBytes(), initializer, sessionOptions);

    if (const auto code = startListening (session); code != Code::allUpdated)
        return code == Code::portTaken ? fail (code, "TCP port 54000 is taken") : finish (code, interruptedReason);

    output.started (image.getEntryName(), image.getSize(), image.getSha256(), interfaces, options.mixers);
    tellFirewall();
    return serve (session, report);
}

// The firewall's verdict, read once the port is open; a block that is
// certain is said at once, nothing else. MIXER_UPDATE_TEST_FIREWALL gives
// the test runs a verdict of their own (see platform::firewall::verdictFromText).
void MixerUpdate::tellFirewall()
{
    const auto given = juce::SystemStats::getEnvironmentVariable ("MIXER_UPDATE_TEST_FIREWALL", {});
    const auto verdict = given.isNotEmpty() ? platform::firewall::verdictFromText (given)
                                            : platform::firewall::judgeThisProgram (Acceptor::listenPort);

    if (verdict.blocks())
        output.firewallBlocks (verdict, GuideTexts::firewall (verdict, TxtLoader::english));
}

int MixerUpdate::unlockImage()
{
    return archiveexit::exitCodeFor (image.unlock (options.archive, options.entry, options.password));
}

int MixerUpdate::findInterfaces (Initializer& initializer)
{
    if (initializer.getResult() != NetResult::ok)
    {
        // When the interfaces cannot be listed, every address the user asked for counts as
        // missing.
        missingInterfaces = options.interfaces;
        return Code::noInterface;
    }

    for (int i = 0; i < initializer.getAddressCount(); ++i)
        interfaces.add (initializer.getAddress (i));

    // Every interface asked for must be there.
    for (const auto& wanted : options.interfaces)
        if (! interfaces.contains (wanted))
            missingInterfaces.add (wanted);

    return missingInterfaces.isEmpty() ? Code::allUpdated : Code::noInterface;
}

int MixerUpdate::startListening (UpdateSession& session)
{
    // The session announces only once the port is its own, so that no mixer
    // is called to a port that someone else answers.
    session.start();

    // Waits at most 2000 ms, checking every millisecond. It stops early once listening, once the
    // session's waiting result leaves pending, or on Ctrl-C.
    const auto giveUpAt = now() + listenPatienceMs;
    auto waiting = session.poll().waiting;
    while (! session.isListening() && waiting == NetResult::pending && now() < giveUpAt
           && ! platform::wasInterrupted())
    {
        juce::Thread::sleep (1);
        waiting = session.poll().waiting;
    }

    // An interrupt wins even if the port was opened in the meantime.
    if (platform::wasInterrupted())
        return Code::interrupted;

    return session.isListening() ? Code::allUpdated : Code::portTaken;
}

int MixerUpdate::stopEarly (UpdateSession& session, ServiceReport& report, int code, const juce::String& reason)
{
    // Quiet first, then every transfer ends, then the rows say so.
    session.stopAccepting();
    session.cancelTransfers();
    // With interrupted set, every row not yet updated becomes cancelled and is reported and
    // recorded before the summary.
    refreshRows (session.poll(), report, true);
    // Only an interrupt ends without an error line.
    return code == Code::interrupted ? finish (code, reason) : fail (code, reason);
}

int MixerUpdate::serve (UpdateSession& session, ServiceReport& report)
{
    // The time-out counts from the start of serving, and then from each newest arrival.
    auto lastArrival = now();
    size_t arrivals = 0;

    for (;;)
    {
        if (platform::wasInterrupted())
            return stopEarly (session, report, Code::interrupted, interruptedReason);

        const auto status = session.poll();
        tellAboutAdapters (status);
        tellAboutLeavers (status);
        tellAboutRefused (status);

        // In this message, silentAdapters supplies the addresses of the adapters already told as
        // skipped.
        if (status.waiting == NetResult::cannotAnnounce || status.waiting == NetResult::cannotSetUpAnnouncement)
            return stopEarly (session, report, Code::cannotAnnounce,
                              "no adapter can send the announcements (" + silentAdapters.getAllKeys().joinIntoString (", ") + ")");

        refreshRows (status, report, false);
        // After the time-out the session no longer counts as accepting, even while its waiting
        // result is still pending.
        const auto accepting = status.waiting == NetResult::pending && ! timedOut;
        output.update (rows, statusLine (accepting));

        if (rows.size() > arrivals)
        {
            arrivals = rows.size();
            lastArrival = now();
        }

        // For example, with a 60-second time-out, 60 seconds without a new row stops accepting;
        // transfers already running go on.
        if (accepting && options.timeoutSeconds > 0 && now() - lastArrival > options.timeoutSeconds * 1000.0)
        {
            timedOut = true;
            session.stopAccepting();
            output.notice ("timeout", "no new mixer for " + juce::String (options.timeoutSeconds)
                                          + " s: stopped waiting with " + juce::String ((int) rows.size()) + " of "
                                          + juce::String (options.mixers) + " connected");
        }

        const auto allFinished =
            std::all_of (rows.begin(), rows.end(), [] (const MixerRow& row) { return row.isFinished(); });
        // The loop ends once nothing more is accepted and every row has finished. all_of is true
        // for no rows, so a time-out with no mixer connected ends the loop at once.
        if (! accepting && allFinished)
            break;

        juce::Thread::sleep (turnMs);
    }

    const auto updated = countRows (MixerRow::State::updated);
    // Lost report records turn a full success into a failure, so this test must come before the
    // plain success test.
    if (updated >= options.mixers && recordsLost > 0)
        return fail (Code::mixerFailed, "every mixer updated, but " + juce::String (recordsLost)
                                            + " record(s) could not be appended to the report "
                                            + options.report.getFullPathName());
    if (updated >= options.mixers)
        return finish (Code::allUpdated, "every mixer updated");
    if (timedOut)
        return finish (Code::timedOut, juce::String ((int) rows.size()) + " of " + juce::String (options.mixers)
                                           + " mixers connected before the time-out");
    // For example, 3 wanted, 3 connected, 2 updated and no time-out gives "1 mixer(s) not
    // updated".
    return finish (Code::mixerFailed, juce::String ((int) rows.size() - updated) + " mixer(s) not updated");
}

void MixerUpdate::tellAboutAdapters (const UpdateSession::Status& status)
{
    // Each adapter is named when it stops announcing, or stops for another
    // reason, and again when it announces once more (its cable plugged in,
    // switched on again).
    for (const auto& adapter : status.adapters)
    {
        const auto reason = whyNotAnnouncing (adapter.state);
        // silentAdapters holds the reason last told for each adapter, so an unchanged reason is
        // not told again.
        const auto told = silentAdapters.getValue (adapter.address, {});

        if (reason == told)
            continue;

        // An adapter that goes back to starting keeps its old reason until it really announces
        // again.
        if (reason.isEmpty() && adapter.state == Broadcast::AdapterState::announcing)
        {
            silentAdapters.remove (juce::StringRef (adapter.address));
            output.adapterAnnouncing (adapter.address);
        }
        else if (reason.isNotEmpty())
        {
            silentAdapters.set (adapter.address, reason);
            output.adapterSkipped (adapter.address, reason);
        }
    }
}

void MixerUpdate::tellAboutLeavers (const UpdateSession::Status& status)
{
    // leaversTold counts the entries already told, so each address in the session's list is told
    // once.
    for (; leaversTold < status.leftAddresses.size(); ++leaversTold)
        output.notice ("left", status.leftAddresses[leaversTold] + " connected and left at once; not a mixer",
                       status.leftAddresses[leaversTold]);
}

void MixerUpdate::tellAboutRefused (const UpdateSession::Status& status)
{
    for (; refusalsTold < status.refusedAddresses.size(); ++refusalsTold)
        output.peerRefused (status.refusedAddresses[refusalsTold]);
}

void MixerUpdate::refreshRows (const UpdateSession::Status& status, ServiceReport& report, bool interrupted)
{
    const auto& mixers = status.mixers;

    for (size_t i = 0; i < mixers.size(); ++i)
    {
        // Rows follow the session's list by index, so an index equal to the row count is a new
        // mixer. Its row takes its start time from the session's accept time.
        if (i == rows.size())
        {
            MixerRow row;
            row.address = mixers[i].address;
            row.imageSize = image.getSize();
            row.startedMs = mixers[i].acceptedMs;
            rows.push_back (row);
            recorder->mixerConnected (row.address);
        }

        auto& row = rows[i];
        // A finished row is frozen, which keeps its report record and history entry to a single
        // one.
        if (row.isFinished())
            continue;

        row.bytesSent = mixers[i].bytesSent;
        // While a transfer is pending its end is "now", so the seconds and the rate keep moving.
        row.endedMs = mixers[i].result != NetResult::pending ? mixers[i].endedMs : now();
        row.state = judge (mixers[i].result);

        // After an interrupt, any transfer that did not succeed is marked cancelled, both in the
        // row and in the result sent to the history.
        if (interrupted && row.state != MixerRow::State::updated)
            row.state = MixerRow::State::cancelled;

        if (! row.isFinished())
            continue;

        // A report that cannot take a record is counted and told, and the run goes on; serve()
        // later turns any lost record into a failed exit.
        if (juce::String why; ! report.append (row, why))
        {
            ++recordsLost;
            output.reportFailed (options.report, why);
        }

        record (row, interrupted && mixers[i].result != NetResult::ok ? NetResult::cancelled : mixers[i].result);
    }
}

void MixerUpdate::record (const MixerRow& row, NetResult result)
{
    // A history that cannot be written is told, and the update goes on.
    if (juce::String problem; ! recorder->transferEnded (row.address, row.bytesSent, row.seconds(), result, problem))
        output.notice ("history-failed", problem);
}

juce::String MixerUpdate::statusLine (bool accepting) const
{
    const auto updated = countRows (MixerRow::State::updated);
    auto line = juce::String (updated) + " of " + juce::String (options.mixers) + " updated";

    // For example, 5 wanted, 2 connected and 1 updated while accepting reads "1 of 5 updated;
    // announcing, waiting for 3 more".
    if (accepting)
        line << "; announcing, waiting for " << juce::String (options.mixers - (int) rows.size()) << " more";

    return line;
}

int MixerUpdate::countRows (MixerRow::State state) const
{
    // The status line and the final verdict in serve() both count rows through this.
    return (int) std::count_if (rows.begin(), rows.end(), [state] (const MixerRow& row) { return row.state == state; });
}
