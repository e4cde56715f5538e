#pragma once

#include "app/widgets/SendProgress.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class AlineButton;
class BtnLookAndFeel;
class BusyIndicator;
class WaitingHelp;
class LangLookAndFeel;
class Initializer;
class Broadcast;
class Listener;
class Update;
class UpdateFiles;

// The main panel and the controller of one update run: it walks the phases,
// runs the work phases on its own thread and turns their results into
// messages. Everything but run() and the three phase steps runs on the
// message thread.
class MainComponent : public juce::Component,
                      public juce::Thread,
                      public juce::AsyncUpdater,
                      public juce::ComboBox::Listener,
                      public juce::Button::Listener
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

    // The worker's result after a stop request.
    static constexpr int cancelled = -1;

    // The result of a work phase that ended in an exception.
    static constexpr int prepareFailed = 4;
    static constexpr int connectFailed = 2;
    static constexpr int sendFailed = 3;

    // A run that reads and writes the given files, which it removes at its end.
    explicit MainComponent (std::unique_ptr<UpdateFiles> files);
    ~MainComponent() override;

    void nextPhase();
    void endWorkflow();

    int getPhase() const noexcept { return phase; }

    // The text entry that reports how a work phase ended, or -1 when nothing
    // is to be shown (success, or a code outside 1 to 9).
    static int messageEntryFor (int phaseLeft, int resultCode) noexcept;

    // The failure code that a message entry names ("I4", "S3"), or an empty
    // string for an entry that names none.
    static juce::String failureCodeFor (int entry);

    // What GuideTexts explains a failure code of this run with: the code, or
    // "I4.noArchive" for an I4 when there was no archive to read.
    juce::String explanationKeyFor (const juce::String& code) const;

    void paint (juce::Graphics& g) override;
    void resized() override;

    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void mouseDown (const juce::MouseEvent& event) override;

    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;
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
    struct PhaseRow
    {
        uint32_t title;
        uint32_t message;
        uint32_t button1Text;
        uint32_t button2Text;
        uint8_t waitsForUser;
        uint8_t cancelEnabled;
    };

    static const PhaseRow phaseTable[6];

    int runWorkPhase();
    void showPhase();
    void reportResult (int phaseLeft);
    void endRun();
    bool waitForNetworkResult (const std::function<int()>& readResult, int& lastRead);
    void releaseNetworkObjects();

    void createLanguageBox();
    void createMessageLabel();
    void createGuides();
    std::unique_ptr<AlineButton> createButton (const juce::String& name);
    void showGuides();
    void hideGuides();
    void focusDefaultButton();
    void showFocusMarks (bool shouldShow);
    juce::StringArray getAnnouncedAddresses() const;

    std::unique_ptr<LangLookAndFeel> langLookAndFeel;
    std::unique_ptr<BtnLookAndFeel> btnLookAndFeel;
    std::unique_ptr<juce::ComboBox> langBox;
    std::unique_ptr<juce::Label> messageLabel;
    std::unique_ptr<AlineButton> button1;
    std::unique_ptr<AlineButton> button2;
    std::unique_ptr<BusyIndicator> busyIndicator;
    std::unique_ptr<WaitingHelp> waitingHelp;
    std::unique_ptr<SendProgress> sendProgress;

    // Filled by the worker's poll while it sends; read by the progress display.
    SendProgress::Counter transferCounter;
    // Written by the worker when the mixer connects; read on the message
    // thread once the worker has stopped (nextPhase waits for it).
    juce::String mixerAddress;

    // Decided before the run starts; the worker only reads it.
    const std::unique_ptr<UpdateFiles> updateFiles;

    // Created, used and released by the worker during its phases; the
    // message thread releases what is left only once the worker has stopped.
    std::unique_ptr<Broadcast> broadcast;
    std::unique_ptr<::Listener> listener;
    std::unique_ptr<juce::StreamingSocket> connection;
    std::unique_ptr<Update> update;
    std::unique_ptr<Initializer> initializer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
