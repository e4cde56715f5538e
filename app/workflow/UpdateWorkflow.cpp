#include "app/workflow/UpdateWorkflow.h"

#include "app/Application.h"
#include "app/ApplicationName.h"
#include "app/RunObserver.h"
#include "app/workflow/PhaseMessages.h"
#include "app/workflow/ResultCodes.h"
#include "firmware/UpdateFileLocator.h"
#include "firmware/UpdateFiles.h"
#include "history/DeliveryRecorder.h"
#include "net/Acceptor.h"
#include "net/Initializer.h"
#include "net/TransferFraming.h"
#include "net/UpdateSession.h"
#include "resources/GuideTexts.h"
#include "resources/TxtLoader.h"

#include <exception>
#include <iostream>

namespace
{
constexpr int pollMilliseconds = 10;

// Text entries of the message boxes.
constexpr int emptyEntry = 0;
constexpr int okEntry = 2;

const juce::String& text (uint32_t entry) { return TxtLoader::getInstance()->getString (entry); }

juce::StringArray silentAdaptersOf (const UpdateSession::Status& status)
{
    juce::StringArray silent;

    for (const auto& adapter : status.adapters)
        if (adapter.state == Broadcast::AdapterState::cannotSetUp || adapter.state == Broadcast::AdapterState::cannotSend)
            silent.add (adapter.address);

    return silent;
}

juce::StringArray unpluggedAdaptersOf (const UpdateSession::Status& status)
{
    juce::StringArray unplugged;

    for (const auto& adapter : status.adapters)
        if (adapter.state == Broadcast::AdapterState::noCarrier)
            unplugged.add (adapter.address);

    return unplugged;
}
} // namespace

// Title, message and button texts are entries of the current language.
const UpdateWorkflow::PhaseRow UpdateWorkflow::phaseTable[6] = {
    { 1, 6, 2, 4, 1, 1 }, // language choice: "OK", "Cancel"
    { 1, 0, 0, 0, 0, 0 }, // prepare: empty and disabled
    { 1, 7, 3, 5, 1, 1 }, // confirm: "START", "EXIT"
    { 1, 8, 3, 4, 0, 1 }, // connect: only "Cancel"
    { 1, 9, 3, 4, 0, 1 }, // send: only "Cancel"
    { 1, 10, 2, 4, 1, 0 }, // finished: only "OK"
};

UpdateWorkflow::UpdateWorkflow (std::unique_ptr<UpdateFiles> files)
    : juce::Thread (app::applicationName), updateFiles (std::move (files))
{
}

UpdateWorkflow::~UpdateWorkflow() { stop(); }

void UpdateWorkflow::stop()
{
    phase = ended;
    stopThread (-1);
    releaseNetworkObjects();
}

bool UpdateWorkflow::isWorkPhase (int phase) noexcept
{
    return phase == prepare || phase == connect || phase == send;
}

const UpdateWorkflow::PhaseRow& UpdateWorkflow::rowFor (int phaseShown) noexcept
{
    jassert (phaseShown >= languageChoice && phaseShown < ended);
    return phaseTable[phaseShown];
}

//==============================================================================
void UpdateWorkflow::nextPhase()
{
    const int previous = phase;

    if (previous < ended)
        phase = previous + 1;

    stopThread (-1);

    if (isWorkPhase (previous))
        reportResult (previous);

    if (phase >= ended)
    {
        endRun();
        return;
    }

    if (view != nullptr)
        view->showPhase();

    if (phaseTable[phase].waitsForUser == 0)
        startThread();
}

void UpdateWorkflow::endWorkflow()
{
    if (phase < 0 || phase >= ended)
        return;

    const int previous = phase;
    phase = ended;

    // The prepare work does not look at the stop request, so this may wait
    // until it is done; connect and send stop within one poll.
    stopThread (-1);

    if (isWorkPhase (previous))
        reportResult (previous);

    endRun();
}

void UpdateWorkflow::endOnRequest()
{
    endRequested = true;

    // A run that has ended already is on its way out: a box that it showed
    // has been closed by the caller, and the step that showed it finishes.
    endWorkflow();
}

void UpdateWorkflow::endRun()
{
    // The worker has stopped (both callers wait for it), so nothing else
    // touches the network objects any more.
    releaseNetworkObjects();
    updateFiles->remove();
    if (view != nullptr)
        view->runEnded();

    RunObserver::get().runEnded();
    quitApplication();
}

void UpdateWorkflow::reportResult (int phaseLeft)
{
    if (endRequested)
        return;

    if (const auto entry = phaseMessages::entryFor (phaseLeft, result); entry != phaseMessages::none)
        showMessage (entry);
}

juce::String UpdateWorkflow::explanationKeyFor (const juce::String& code) const
{
    if (code != "I4")
        return code;

    // I4 with no archive to read: the program was started on its own, from
    // the menu say, and the plain words tell how to open an archive with it.
    // An archive that was given and could not be read is named instead: the
    // user opened one and must hear what became of it.
    switch (updateFiles->describeGivenArchive())
    {
        case UpdateFiles::GivenArchive::none:
            return updateFiles->getArchive().existsAsFile() ? code : code + ".noArchive";
        case UpdateFiles::GivenArchive::several:
            return code + ".severalArchives";
        case UpdateFiles::GivenArchive::notAFile:
            return code + ".notAFile";
        case UpdateFiles::GivenArchive::unreadable:
            return code + ".unreadable";
        case UpdateFiles::GivenArchive::usable:
            break;
    }
    return code;
}

void UpdateWorkflow::showMessage (int entry)
{
    const auto code = phaseMessages::failureCodeFor (entry);
    const auto explanation = GuideTexts::explain (explanationKeyFor (code), TxtLoader::getInstance()->getLanguage(),
                                                  updateFiles->getArchive().getFullPathName());

    // The catalogue text stays the message: its code is what support asks
    // for. The plain sentences go under it.
    if (explanation.isNotEmpty())
        RunObserver::get().explanationShown (code, explanation);

    RunObserver::get().messageShown (entry, text ((uint32_t) entry));
    if (view != nullptr)
        view->showMessageBox (text (emptyEntry), text ((uint32_t) entry), explanation, text (okEntry));
}

void UpdateWorkflow::quitApplication() { Application::requestQuit(); }

//==============================================================================
void UpdateWorkflow::handleAsyncUpdate()
{
    const int code = result;

    if (code == cancelled)
        return;

    if (code == 0)
        nextPhase();
    else
        endWorkflow();
}

//==============================================================================
void UpdateWorkflow::run()
{
    result = 0;
    result = runWorkPhase();

    if (threadShouldExit())
        result = cancelled;

    triggerAsyncUpdate();
}

int UpdateWorkflow::runWorkPhase()
{
    // An exception would end the worker without a result and leave the window
    // waiting for ever: it fails the phase instead (no archive to be had, no
    // link to the mixer, the transfer broken off).
    try
    {
        switch (phase)
        {
            case prepare:
                return runPrepare();
            case connect:
                return runConnect();
            case send:
                return runSend();
            default:
                return 0;
        }
    }
    catch (const std::exception&)
    {
        return phase == prepare ? prepareFailed : (phase == connect ? connectFailed : sendFailed);
    }
}

int UpdateWorkflow::runPrepare()
{
    // The firmware first: the interfaces are of no use without it.
    if (checkUpdateFile (*updateFiles) != ArchiveError::none)
        return prepareFailed;

    // Read once, here, so that nothing reads the file while the mixer waits;
    // an image that cannot be had fails the send phase as S1.
    image = updateFiles->readUpdateFile (transferFraming::largestImage);

    initializer = std::make_unique<Initializer>();
    return resultCodes::prepareCodeFor (initializer->getResult());
}

int UpdateWorkflow::runConnect()
{
    // The record names the image the transfers send, read at the end of the
    // prepare phase, not the file, which a whole send removes.
    const auto& updateFile = updateFiles->getUpdateFile();
    recorder = std::make_unique<DeliveryRecorder> (
        UpdateHistory(), app::applicationName, app::applicationVersion,
        DeliveryRecorder::Firmware { updateFiles->getArchive(), updateFile.getFileName(), image },
        AnnouncedNetworks::of (*initializer));

    // The session listens first and then announces on every adapter that
    // can; a connection counts as the mixer only once it has stayed.
    session = std::make_unique<UpdateSession> (image, *initializer, UpdateSession::Options {});
    session->start();
    waitingNotes.setFirewall (RunObserver::get().firewallVerdict (
        platform::firewall::judgeThisProgram (Acceptor::listenPort)));

    int code = -1;
    waitForNetworkResult ([this] { return readWaiting(); }, code);

    if (code != 0)
        session.reset();

    return code;
}

int UpdateWorkflow::readWaiting()
{
    const auto status = session->poll();
    waitingNotes.set (silentAdaptersOf (status), unpluggedAdaptersOf (status), status.leftAddresses,
                      status.refusedAddresses);

    if (status.waiting == NetResult::ok)
    {
        mixerAddress = status.mixers.front().address;
        if (recorder != nullptr)
            recorder->mixerConnected (mixerAddress);
    }

    return resultCodes::connectCodeFor (status.waiting);
}

int UpdateWorkflow::runSend()
{
    int code = -1;
    waitForNetworkResult ([this] { return readTransfer(); }, code);
    recordTransfer();

    // The mixer has it all: the run that made the update file removes it.
    if (sentWhole)
        updateFiles->remove();

    // On a cancel, releasing the session also ends a send blocked by a mixer
    // that stopped reading.
    if (code == -1)
        session.reset();

    return code;
}

int UpdateWorkflow::readTransfer()
{
    const auto status = session->poll();
    const auto& mixer = status.mixers.front();

    // The session reads the end before the counts: once it is in, they are final.
    transferCounter.take (mixer);
    sentWhole = mixer.result == NetResult::ok;
    return resultCodes::sendCodeFor (mixer.result);
}

void UpdateWorkflow::recordTransfer()
{
    if (recorder == nullptr || session == nullptr)
        return;

    // A transfer still running here is being cancelled.
    const auto mixer = session->poll().mixers.front();
    const auto result = mixer.result == NetResult::pending ? NetResult::cancelled : mixer.result;
    const auto endedMs = mixer.endedMs > 0 ? mixer.endedMs : juce::Time::getMillisecondCounterHiRes();

    // A history that cannot be written never fails the update.
    if (juce::String problem;
        ! recorder->transferEnded (mixer.address, mixer.bytesSent, (endedMs - mixer.acceptedMs) / 1000.0, result, problem))
        std::cerr << problem << std::endl;
}

bool UpdateWorkflow::waitForNetworkResult (const std::function<int()>& readResult, int& lastRead)
{
    lastRead = readResult();

    while (lastRead == -1 && ! threadShouldExit())
    {
        wait (pollMilliseconds);
        lastRead = readResult();
    }

    return lastRead != -1;
}

void UpdateWorkflow::releaseNetworkObjects()
{
    // The session announces on the initializer's adapters, so it goes first.
    session.reset();
    recorder.reset();
    initializer.reset();
}

juce::StringArray UpdateWorkflow::getAnnouncedAddresses() const
{
    // The prepare phase's worker made the initializer and has stopped; it is
    // read-only from then on.
    juce::StringArray addresses;

    if (initializer != nullptr)
        for (int i = 0; i < initializer->getAddressCount(); ++i)
            addresses.add (initializer->getAddress (i));

    return addresses;
}
