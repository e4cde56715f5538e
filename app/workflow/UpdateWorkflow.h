#pragma once

#include "app/workflow/ResultCodes.h"
#include "app/workflow/TransferCounter.h"
#include "app/workflow/WaitingNotes.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class DeliveryRecorder;
class Initializer;
class UpdateFiles;
class UpdateSession;

// The controller of one update run: it walks the phases, runs the work
// phases on its own thread and turns their results into messages. What the
// user sees of each phase is the panel's, behind the View. Everything but
// run() and the three phase steps runs on the message thread.
class UpdateWorkflow : public juce::Thread, public juce::AsyncUpdater
{
public:
    enum Phase
    {
        notStarted = -1,
        languageChoice = 0,
        prepare = 1,
        confirm = 2,
        connect = 3,
        send = 4,
        finished = 5,
        ended = 6
    };

    // The texts of a phase as text entries of the current language, and
    // which buttons it enables.
    struct PhaseRow
    {
        uint32_t title;
        uint32_t message;
        uint32_t button1Text;
        uint32_t button2Text;
        uint8_t waitsForUser;
        uint8_t cancelEnabled;
    };

    // What the workflow needs of the window; the panel implements it.
    class View
    {
    public:
        virtual ~View() = default;

        // Shows the phase the workflow has just stepped to.
        virtual void showPhase() = 0;

        // A modal box; returns when the user has closed it.
        virtual void showMessageBox (const juce::String& title, const juce::String& message,
                                     const juce::String& explanation, const juce::String& buttonText) = 0;

        // The run is over: nothing of it is to be shown any more.
        virtual void runEnded() = 0;
    };

    // The worker's result after a stop request.
    static constexpr int cancelled = -1;

    // The result of a work phase that ended in an exception.
    static constexpr int prepareFailed = resultCodes::updateFileUnusable;
    static constexpr int connectFailed = 2;
    static constexpr int sendFailed = 3;

    // A run that reads and writes the given files, which it removes at its end.
    explicit UpdateWorkflow (std::unique_ptr<UpdateFiles> files);
    ~UpdateWorkflow() override;

    // The view stays until the workflow has been stopped.
    void setView (View* viewToUse) noexcept { view = viewToUse; }

    void nextPhase();
    void endWorkflow();

    // Ends the run as endWorkflow does, from any phase, but shows no box from
    // now on: a request from outside the window (a signal, the end of the
    // session) may come with nobody there to close one.
    void endOnRequest();

    // For the owner's destructor: marks the run ended and waits for the
    // worker, showing nothing and leaving the update file where it is.
    void stop();

    int getPhase() const noexcept { return phase; }

    // The row of a phase 0 to 5.
    static const PhaseRow& rowFor (int phase) noexcept;

    // True for the phases whose work runs on the worker: prepare, connect
    // and send.
    static bool isWorkPhase (int phase) noexcept;

    // What GuideTexts explains a failure code of this run with: the code, or
    // for an I4 without an archive to unlock, why there was none
    // ("I4.noArchive", "I4.notAFile", "I4.unreadable", "I4.severalArchives").
    juce::String explanationKeyFor (const juce::String& code) const;

    // What the guides show; read on the message thread while the worker
    // that wrote them has stopped, or (the counter) while it runs.
    juce::StringArray getAnnouncedAddresses() const;
    const juce::String& getMixerAddress() const noexcept { return mixerAddress; }
    const TransferCounter& getTransferCounter() const noexcept { return transferCounter; }
    const WaitingNotes& getWaitingNotes() const noexcept { return waitingNotes; }

    void handleAsyncUpdate() override;
    void run() override;

protected:
    // The seams of the run: what the user is told, how the program ends and
    // the work of each worker phase.
    // A subclass that replaces a phase step must stop the worker in its own
    // destructor.
    virtual void showMessage (int entry);
    virtual void quitApplication();
    virtual int runPrepare();
    virtual int runConnect();
    virtual int runSend();

    // Written only on the message thread; the worker reads it once per run,
    // after startThread has ordered the two.
    std::atomic<int32_t> phase { notStarted };
    // Written by the worker; read by the message thread after the
    // asynchronous update or after stopThread has returned.
    std::atomic<int32_t> result { 0 };

private:
    static const PhaseRow phaseTable[6];

    int runWorkPhase();
    void reportResult (int phaseLeft);
    void endRun();
    bool waitForNetworkResult (const std::function<int()>& readResult, int& lastRead);
    int readWaiting();
    int readTransfer();
    void recordTransfer();
    void releaseNetworkObjects();

    View* view = nullptr;

    // Set on the message thread by endOnRequest; no box is shown after it.
    bool endRequested = false;

    // Filled by the worker's poll while it sends; read by the progress display.
    TransferCounter transferCounter;
    // Filled by the worker's poll while it waits; read by the waiting help.
    WaitingNotes waitingNotes;
    // Written by the worker when the mixer connects; read on the message
    // thread once the worker has stopped (nextPhase waits for it).
    juce::String mixerAddress;

    // Decided before the run starts; the worker only reads it.
    const std::unique_ptr<UpdateFiles> updateFiles;

    // The update file's bytes, read by the prepare phase's worker for the
    // send (null when they could not be had); whether the mixer took them
    // all, written by the send phase's worker. Both only on the worker.
    std::shared_ptr<const juce::MemoryBlock> image;
    bool sentWhole = false;

    // Created, used and released by the worker during its phases; the
    // message thread releases what is left only once the worker has stopped.
    std::unique_ptr<UpdateSession> session;
    std::unique_ptr<Initializer> initializer;
    // Writes the transfer to the update history.
    std::unique_ptr<DeliveryRecorder> recorder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateWorkflow)
};
