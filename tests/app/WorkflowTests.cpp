/*
 * Drives the update panel through its phases from the GUI side and checks what each phase shows,
 * how a run ends, and how failure codes map to message entries and guide texts. The Workflow
 * fixture writes an update file into a temporary folder of its own and builds a panel with a
 * RecordingWorkflow, whose shownEntries and quitRequests the tests read afterwards. Tests swap in
 * work functions for the prepare, connect and send phases, then step the run with nextPhase,
 * button clicks and endWorkflow. They pump the message loop so that the worker's asynchronous
 * updates arrive. Looped cases rebuild the panel and rewrite the update file first, because an
 * ended run deletes that file.
 */
#include "PanelTestSupport.h"

#include "app/workflow/PhaseMessages.h"
#include "resources/GuideTexts.h"
#include "resources/TxtLoader.h"
#include "tests/support/ExpectedTypefaces.h"

#include <gtest/gtest.h>

#include <new>

namespace
{
// Builds the string from UTF-8 bytes, so the Japanese rows compare equal to the panel's text; the
// plain const char* constructor of juce::String is meant for ASCII text only.
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

// expectView checks this window name in every phase and in both languages.
const char* const title = "ZRV Firmware Downloader";

// One row per phase, indexed by phase number: row 0 is the language choice and row 5 is the
// finished screen.
struct PhaseView
{
    const char* message;
    const char* button1;
    const char* button2;
    bool button1Enabled;
    bool button2Enabled;
    // Only row 0 shows the language box.
    bool languageBoxVisible;
};

// Row 1 is the prepare phase: the label is blank and both buttons are disabled, so the user can
// only wait or use the close button.
const PhaseView englishPhases[] = {
    { "Please choose a language used.", "OK", "Cancel", true, true, true },
    { "", "", "", false, false, false },
    { "This software downloads the firmware for ZRV.\nIf you want to update ZRV-417KLV, push START.\nIf you don't "
      "want to update ZRV-417KLV, push EXIT.",
      "START", "EXIT", true, true, false },
    { "Waiting from ZRV-417KLV connection.", "START", "Cancel", false, true, false },
    { "ZRV-417KLV Connected.\nSending the firmware.", "START", "Cancel", false, true, false },
    { "Finish sending the firmware.\nExit this download software.\nplease confirm a screen on ZRV-417KLV, and reboot "
      "after the end.\n",
      "OK", "Cancel", true, false, false },
};

// Holds the same rows as englishPhases in the same order, so SuccessfulRun can index either table
// by phase.
const PhaseView japanesePhases[] = {
    { "ご使用になる言語を選択してください。", "OK", "中断", true, true, true },
    { "", "", "", false, false, false },
    { "このソフトウェアはZRVにファームウェアをダウンロードします。\nZRV-417KLVをアップデートする場合は開始を選択"
      "してください。\nZRV-417KLVをアップデートしない場合は終了を選択してください。",
      "開始", "終了", true, true, false },
    { "ZRV-417KLVとの接続待機中です。", "開始", "中断", false, true, false },
    { "ZRV-417KLVと接続しました。\nファームウェアを送信中です。", "開始", "中断", false, true, false },
    { "ファームウェアの送信が終了しました。\nこのソフトウェアを終了してください。\nZRV-417KLV上の画面を確認し、終"
      "了後再起動して下さい。\n",
      "OK", "中断", true, false, false },
};

class Workflow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Checked only by the tests that need Japanese, so an English-only system still runs the
        // rest.
        japaneseAvailable = makeJapaneseAvailable();
        // A name of its own: ctest runs these tests in parallel processes, which
        // would otherwise race for the same free name.
        folder = juce::File::createTempFile ("app-tests");
        // Asserting here aborts SetUp, so no test runs against a folder that is missing.
        ASSERT_TRUE (folder.createDirectory());
        updateFile = folder.getChildFile ("ZRV417KLV_UPDATE.upd");
        // Written before the panel is built, so every test starts with the file present; an ended
        // run deletes it.
        writeUpdateFile();
        createPanel();
    }

    void TearDown() override
    {
        // The panel goes first so that it stops its worker and removes the run's files while the
        // folder still exists.
        panel.reset();
        folder.deleteRecursively();
    }

    void createPanel()
    {
        // The panel is handed the update file's path without its extension, and this call sets
        // workflow, which the tests use from here on.
        panel = makeRecordingPanel (updateFile.withFileExtension (""), workflow);
        window.addAndMakeVisible (*panel);
    }

    void writeUpdateFile() { ASSERT_TRUE (updateFile.replaceWithText ("ZRV417KLV firmware")); }

    juce::ComboBox& languageBox() { return *findChild<juce::ComboBox> (*panel, "langs"); }
    juce::Label& messageLabel() { return *findChild<juce::Label> (*panel, "Message Label"); }
    juce::Button& button (const char* name) { return *findChild<juce::Button> (*panel, name); }

    void click (const char* name)
    {
        // Pumping the queue after the click processes the async updates the click posted, so
        // checks made straight after it see the new phase.
        button (name).triggerClick();
        dispatchPendingMessages();
    }

    bool reachPhase (int phase)
    {
        // Returns false if the phase never matches within dispatchUntil's wait; callers wrap it in
        // ASSERT_TRUE.
        return dispatchUntil ([&] { return workflow->getPhase() == phase; });
    }

    void expectView (const PhaseView& view)
    {
        EXPECT_EQ (window.getName(), title);
        EXPECT_EQ (messageLabel().getText(), utf8 (view.message));
        EXPECT_EQ (button ("button1").getButtonText(), utf8 (view.button1));
        EXPECT_EQ (button ("button2").getButtonText(), utf8 (view.button2));
        EXPECT_EQ (button ("button1").isEnabled(), view.button1Enabled);
        EXPECT_EQ (button ("button2").isEnabled(), view.button2Enabled);
        EXPECT_EQ (languageBox().isVisible(), view.languageBoxVisible);
    }

    // Steps to a phase through work that succeeds at once.
    void driveTo (int phase)
    {
        // Enters the language choice, phase 0; driveTo (0) stops here because the loop body never
        // runs.
        workflow->nextPhase();

        for (int next = 1; next <= phase; ++next)
        {
            // Only leaving the language choice (1) and leaving confirm (3) need a click; phases 2,
            // 4 and 5 follow on their own when the work finishes. For example, driveTo (2) clicks
            // OK at step 1 and then only waits until the prepare work finishes.
            if (workflow->getPhase() < next && (next == 1 || next == 3))
                click ("button1");

            ASSERT_TRUE (dispatchUntil ([&] { return workflow->getPhase() >= next; })) << "stuck before phase " << next;
        }
    }

    // Describes a run that ended normally: the phase is ended, exactly these entries were shown in
    // this order, one quit was requested and the update file is gone.
    void expectRunEndedWith (std::vector<int> entries)
    {
        EXPECT_EQ (workflow->getPhase(), UpdateWorkflow::ended);
        EXPECT_EQ (workflow->shownEntries, entries);
        EXPECT_EQ (workflow->quitRequests, 1);
        EXPECT_FALSE (updateFile.exists());
    }

    // Declared first, so JUCE is initialised before the window is built and shut down after the
    // panel and window are destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component window;
    juce::File folder, updateFile;
    bool japaneseAvailable = false;
    std::unique_ptr<MainComponent> panel;
    // This pointer does not own the workflow. It is renewed by every createPanel and is not used
    // once the panel has been reset.
    RecordingWorkflow* workflow = nullptr;
};

//==============================================================================
TEST_F (Workflow, FirstStepShowsLanguageChoiceAndStartsNoWorker)
{
    // The held prepare work would block if it started; the started check below proves that no
    // worker ran.
    HeldWork prepare;
    workflow->prepareWork = prepare.returning (0);
    EXPECT_EQ (workflow->getPhase(), UpdateWorkflow::notStarted);

    workflow->nextPhase();
    dispatchPendingMessages();

    EXPECT_EQ (workflow->getPhase(), UpdateWorkflow::languageChoice);
    expectView (englishPhases[0]);
    // English, id 1, is selected by default.
    EXPECT_EQ (languageBox().getSelectedId(), 1);
    EXPECT_FALSE (workflow->isThreadRunning());
    EXPECT_FALSE (prepare.started);
    EXPECT_TRUE (workflow->shownEntries.empty());
    EXPECT_EQ (workflow->quitRequests, 0);
    EXPECT_TRUE (updateFile.existsAsFile());
}

class SuccessfulRun : public Workflow, public ::testing::WithParamInterface<int>
{
};

// A whole run as the user sees it, phase by phase, in either language.
TEST_P (SuccessfulRun, ShowsEveryPhaseRowAndEndsWithoutMessage)
{
    const auto language = GetParam();
    // Both tables have the same length, so the reference works for either choice.
    const auto& views = language == TxtLoader::japanese ? japanesePhases : englishPhases;

    HeldWork prepare, connect, send;
    workflow->prepareWork = prepare.returning (0);
    workflow->connectWork = connect.returning (0);
    workflow->sendWork = send.returning (0);

    workflow->nextPhase();

    if (language == TxtLoader::japanese)
    {
        ASSERT_TRUE (japaneseAvailable) << "no Japanese locale could be generated";
        // Id 2 selects Japanese, and the synchronous notification relabels the panel before
        // expectView runs.
        languageBox().setSelectedId (2, juce::sendNotificationSync);
    }

    expectView (views[0]);

    click ("button1");
    // The held work keeps the run in the prepare phase, so its blank row can be checked before
    // anything moves on.
    ASSERT_TRUE (dispatchUntil ([&] { return prepare.started.load(); }));
    EXPECT_EQ (workflow->getPhase(), UpdateWorkflow::prepare);
    expectView (views[1]);

    prepare.release();
    ASSERT_TRUE (reachPhase (UpdateWorkflow::confirm));
    expectView (views[2]);

    click ("button1");
    ASSERT_TRUE (dispatchUntil ([&] { return connect.started.load(); }));
    EXPECT_EQ (workflow->getPhase(), UpdateWorkflow::connect);
    expectView (views[3]);

    // No click is needed here: once connect succeeds, the send work starts by itself.
    connect.release();
    ASSERT_TRUE (dispatchUntil ([&] { return send.started.load(); }));
    EXPECT_EQ (workflow->getPhase(), UpdateWorkflow::send);
    expectView (views[4]);

    send.release();
    ASSERT_TRUE (reachPhase (UpdateWorkflow::finished));
    expectView (views[5]);
    // The finished screen waits for OK: the file stays and no quit is requested until button1 is
    // clicked.
    EXPECT_TRUE (updateFile.existsAsFile());
    EXPECT_EQ (workflow->quitRequests, 0);

    click ("button1");
    expectRunEndedWith ({});
}

// The name generator gives readable suffixes such as
// BothLanguages/SuccessfulRun.ShowsEveryPhaseRowAndEndsWithoutMessage/Japanese.
INSTANTIATE_TEST_SUITE_P (BothLanguages, SuccessfulRun, ::testing::Values (TxtLoader::english, TxtLoader::japanese),
                          [] (const auto& info) { return info.param == TxtLoader::english ? "English" : "Japanese"; });

//==============================================================================
TEST (Reporting, MapsEachWorkPhaseAndCodeToItsLine)
{
    struct Case
    {
        int phase, code, entry;
    };

    // Only phases 1, 3 and 4 have entries. Code -1 gives that phase's cancel entry (11, 12 or 13),
    // and codes 1 to 9 give a failure entry: for example, phase 3 with code 2 gives 22 + 2 = 24.
    // Codes 0, 10 and -2 give -1, meaning no box.
    const Case cases[] = {
        { 1, -1, 11 }, { 1, 1, 14 },  { 1, 4, 17 },  { 1, 7, 20 },  { 1, 9, 22 }, { 1, 0, -1 },  { 1, 10, -1 },
        { 1, -2, -1 }, { 3, -1, 12 }, { 3, 1, 23 },  { 3, 2, 24 },  { 3, 9, 31 }, { 3, 0, -1 },  { 3, 10, -1 },
        { 4, -1, 13 }, { 4, 1, 32 },  { 4, 3, 34 },  { 4, 9, 40 },  { 4, 0, -1 }, { 4, 10, -1 }, { 0, 1, -1 },
        { 2, -1, -1 }, { 5, 4, -1 },  { 6, -1, -1 }, { -1, 1, -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (phaseMessages::entryFor (c.phase, c.code), c.entry)
            << "phase " << c.phase << ", code " << c.code;
}

TEST (Reporting, NamesTheFailureCodeOfEachFailureLine)
{
    struct Case
    {
        int entry;
        const char* code;
    };

    const Case cases[] = {
        { 11, "" }, { 13, "" }, { 14, "I1" }, { 17, "I4" }, { 22, "I9" }, { 23, "C1" },
        { 26, "C4" }, { 32, "S1" }, { 34, "S3" }, { 40, "S9" }, { 41, "" }, { 0, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (phaseMessages::failureCodeFor (c.entry), c.code) << "entry " << c.entry;
}

// A failed work phase ends the run with the phase's line for its code, or
// with no box for a code beyond 9; the update file goes in every case.
TEST_F (Workflow, FailedWorkPhaseEndsRunWithItsLine)
{
    struct Case
    {
        int phase, code, entry;
    };

    const Case cases[] = {
        { 1, 1, 14 }, { 1, 7, 20 },  { 1, 9, 22 }, { 1, 10, -1 }, { 3, 1, 23 },
        { 3, 9, 31 }, { 3, 10, -1 }, { 4, 3, 34 }, { 4, 9, 40 },  { 4, 10, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "phase " << c.phase << ", code " << c.code);
        // Resetting the panel discards the previous case's run, and rewriting the file restores
        // what that run deleted.
        panel.reset();
        writeUpdateFile();
        createPanel();

        const auto failIn = [c] (int phase)
        { return [=] (RecordingWorkflow&) { return phase == c.phase ? c.code : 0; }; };
        workflow->prepareWork = failIn (UpdateWorkflow::prepare);
        workflow->connectWork = failIn (UpdateWorkflow::connect);
        workflow->sendWork = failIn (UpdateWorkflow::send);

        // Prepare starts when the language choice is left, so it needs only phase 0; connect and
        // send both start with the click on confirm.
        driveTo (c.phase == UpdateWorkflow::prepare ? 0 : UpdateWorkflow::confirm);
        click ("button1");
        ASSERT_TRUE (reachPhase (UpdateWorkflow::ended));
        // Delivers anything still queued after the phase became ended, so the checks below see the
        // final state.
        dispatchPendingMessages();

        expectRunEndedWith (c.entry < 0 ? std::vector<int> {} : std::vector<int> { c.entry });
    }
}

// Work that throws (an allocation that failed) still ends the run with a
// box: I4 while preparing, C2 while connecting, S3 while sending.
TEST_F (Workflow, WorkThatThrowsEndsTheRunWithThePhasesFailureLine)
{
    struct Case
    {
        int phase, entry;
    };

    // These entries are the code-4 entry for prepare, the code-2 entry for connect and the code-3
    // entry for send, taken from the mapping tested above.
    const Case cases[] = { { UpdateWorkflow::prepare, 17 },
                           { UpdateWorkflow::connect, 24 },
                           { UpdateWorkflow::send, 34 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "phase " << c.phase);
        panel.reset();
        writeUpdateFile();
        createPanel();

        const auto throwIn = [c] (int phase)
        {
            return [=] (RecordingWorkflow&)
            {
                if (phase == c.phase)
                    throw std::bad_alloc();
                return 0;
            };
        };
        workflow->prepareWork = throwIn (UpdateWorkflow::prepare);
        workflow->connectWork = throwIn (UpdateWorkflow::connect);
        workflow->sendWork = throwIn (UpdateWorkflow::send);

        driveTo (c.phase == UpdateWorkflow::prepare ? 0 : UpdateWorkflow::confirm);
        click ("button1");
        ASSERT_TRUE (reachPhase (UpdateWorkflow::ended));
        dispatchPendingMessages();

        expectRunEndedWith ({ c.entry });
    }
}

//==============================================================================
// Cancel during connect or send: the worker stops within a poll, the phase's
// cancel line is shown, and the worker's own late update (-1) arriving while
// the box is up changes nothing.
TEST_F (Workflow, CancelDuringNetworkPhaseShowsItsCancelLine)
{
    struct Case
    {
        int phase, entry;
    };

    // Entries 12 and 13 are the cancel entries of phases 3 and 4, the ones mapped from code -1.
    for (const auto& c : { Case { UpdateWorkflow::connect, 12 }, Case { UpdateWorkflow::send, 13 } })
    {
        SCOPED_TRACE (testing::Message() << "phase " << c.phase);
        panel.reset();
        writeUpdateFile();
        createPanel();

        // Like the listener and the transfer once they are deleted: a code
        // that the stop request overrides.
        HeldWork held;
        (c.phase == UpdateWorkflow::connect ? workflow->connectWork : workflow->sendWork) = held.returning (2);
        // Pumps the queue while the box is up, which is when the worker's late -1 update gets
        // delivered.
        workflow->onMessage = [] { dispatchPendingMessages(); };

        driveTo (UpdateWorkflow::confirm);
        click ("button1");
        ASSERT_TRUE (dispatchUntil ([&] { return held.started.load(); }));
        ASSERT_EQ (workflow->getPhase(), c.phase);

        click ("button2");
        // Checked straight after the click, before any dispatch, so Cancel itself must wait for
        // the worker to stop.
        EXPECT_FALSE (workflow->isThreadRunning());
        dispatchPendingMessages();
        expectRunEndedWith ({ c.entry });
    }
}

// In the prepare phase both buttons are disabled; the close button waits for
// the prepare work to end and then reports the cancel.
TEST_F (Workflow, CloseDuringPrepareWaitsForTheWorkThenReportsCancel)
{
    std::atomic<bool> started { false }, finished { false };
    workflow->prepareWork = [&] (RecordingWorkflow&)
    {
        started = true;
        juce::Thread::sleep (200);
        finished = true;
        return 0;
    };

    bool workDoneWhenBoxCameUp = false;
    // Records whether the work had already finished when the box appeared, which proves that
    // endWorkflow waited for it.
    workflow->onMessage = [&] { workDoneWhenBoxCameUp = finished; };

    driveTo (UpdateWorkflow::languageChoice);
    click ("button1");
    ASSERT_TRUE (dispatchUntil ([&] { return started.load(); }));

    click ("button2");
    // Both buttons are disabled during prepare, so neither click may change the phase or request a
    // quit.
    click ("button1");
    EXPECT_EQ (workflow->getPhase(), UpdateWorkflow::prepare);
    EXPECT_EQ (workflow->quitRequests, 0);

    workflow->endWorkflow();
    EXPECT_TRUE (workDoneWhenBoxCameUp);
    dispatchPendingMessages();
    // Entry 11 is the prepare phase's cancel entry, the one mapped from phase 1 with code -1.
    expectRunEndedWith ({ 11 });
}

// Cancel, EXIT, the close button and the final OK in the phases that wait for
// the user end the run without a message.
TEST_F (Workflow, EndInWaitingPhaseShowsNoMessage)
{
    struct Case
    {
        int phase;
        bool useCloseButton;
        const char* button;
    };

    // Each waiting phase is ended once with its on-screen button and once with endWorkflow, which
    // stands for the close button.
    const Case cases[] = {
        { UpdateWorkflow::languageChoice, false, "button2" }, { UpdateWorkflow::languageChoice, true, "" },
        { UpdateWorkflow::confirm, false, "button2" },        { UpdateWorkflow::confirm, true, "" },
        { UpdateWorkflow::finished, false, "button1" },       { UpdateWorkflow::finished, true, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "phase " << c.phase << (c.useCloseButton ? ", close button" : ""));
        panel.reset();
        writeUpdateFile();
        createPanel();

        driveTo (c.phase);

        if (c.useCloseButton)
            workflow->endWorkflow();
        else
            click (c.button);

        dispatchPendingMessages();
        expectRunEndedWith ({});
    }
}

// Phase 5 leaves "Cancel" on button2 but disabled: only OK and the close
// button end the run.
TEST_F (Workflow, DisabledButtonsDoNothing)
{
    driveTo (UpdateWorkflow::finished);
    // The click reaches a disabled button and must have no effect.
    click ("button2");
    EXPECT_EQ (workflow->getPhase(), UpdateWorkflow::finished);
    EXPECT_EQ (workflow->quitRequests, 0);
    EXPECT_TRUE (updateFile.existsAsFile());
}

//==============================================================================
TEST_F (Workflow, EndWorkflowOutsideTheRunDoesNothing)
{
    workflow->endWorkflow();
    EXPECT_EQ (workflow->getPhase(), UpdateWorkflow::notStarted);
    EXPECT_EQ (workflow->quitRequests, 0);

    // Result 4 would be a failure code in a work phase; once the run has ended it must still show
    // nothing.
    workflow->setPhaseAndResult (UpdateWorkflow::ended, 4);
    workflow->endWorkflow();
    EXPECT_EQ (workflow->quitRequests, 0);
    EXPECT_TRUE (workflow->shownEntries.empty());
    EXPECT_TRUE (updateFile.existsAsFile());
}

// Started on its own, from the menu say, the program has no archive to read:
// its I4 box tells how to open one. With an archive there, I4 means the
// archive could not be unlocked.
TEST_F (Workflow, I4WithoutAnArchiveIsExplainedByHowToOpenOne)
{
    // Only I4 depends on the archive; every other code is its own key.
    EXPECT_EQ (workflow->explanationKeyFor ("I4"), "I4.noArchive");
    EXPECT_EQ (workflow->explanationKeyFor ("S1"), "S1");

    // An .atc file beside the update file's path counts as the archive being there.
    ASSERT_TRUE (updateFile.withFileExtension (".atc").replaceWithText ("an archive"));
    EXPECT_EQ (workflow->explanationKeyFor ("I4"), "I4");

    for (const auto language : { TxtLoader::english, TxtLoader::japanese })
        EXPECT_NE (GuideTexts::explain ("I4.noArchive", language), GuideTexts::explain ("I4", language));
    EXPECT_TRUE (GuideTexts::explain ("I4.noArchive", TxtLoader::english).contains ("Open the .atc file with this program"));
}

// An archive given on the command line that cannot be used is the one the
// I4 box talks about, by its path, even with an archive beside the program.
TEST_F (Workflow, I4WithAGivenArchiveThatCannotBeUsedNamesIt)
{
    ASSERT_TRUE (updateFile.withFileExtension (".atc").replaceWithText ("an archive beside the program"));
    const auto missing = folder.getChildFile (utf8 ("Firmware-2 ü.atc"));

    struct Case
    {
        std::optional<juce::File> given;
        const char* key;
        bool namesThePath;
    };
    // A file that is missing and a folder both count as not a file. The empty juce::File gives the
    // several-archives key, and with no given file the archive beside the program is used.
    const Case cases[] = {
        { std::nullopt, "I4", false },
        { missing, "I4.notAFile", true },
        { folder, "I4.notAFile", true },
        { juce::File(), "I4.severalArchives", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        RecordingWorkflow given (updateFile.withFileExtension (""), c.given);
        EXPECT_EQ (given.explanationKeyFor ("I4"), c.key);
        EXPECT_EQ (given.explanationKeyFor ("S1"), "S1");

        for (const auto language : { TxtLoader::english, TxtLoader::japanese })
        {
            // Without a given file the path is empty; texts that do not name a path must still
            // fill their placeholder.
            const auto path = c.given.value_or (juce::File()).getFullPathName();
            const auto explanation = GuideTexts::explain (c.key, language, path);
            EXPECT_TRUE (explanation.isNotEmpty());
            // A %1 left in the text would mean that the path was never substituted.
            EXPECT_FALSE (explanation.contains ("%1"));
            if (c.namesThePath)
            {
                EXPECT_TRUE (explanation.contains (path)) << explanation;
            }
        }
    }
    EXPECT_TRUE (GuideTexts::explain ("I4.notAFile", TxtLoader::english, "/x/F.atc")
                     .startsWith ("The archive that was opened, /x/F.atc, is not there or is not a file."));
    EXPECT_TRUE (GuideTexts::explain ("I4.unreadable", TxtLoader::english, "/x/F.atc")
                     .startsWith ("The archive that was opened, /x/F.atc, cannot be read"));
}

TEST_F (Workflow, LateUpdatesAfterTheEnd)
{
    struct Case
    {
        int result;
        int quitRequests;
        bool updateFileRemains;
    };

    // -1: a cancelled worker's update is ignored. 0: nextPhase repeats the end
    // steps. Anything else: endWorkflow, which does nothing once ended.
    const Case cases[] = { { -1, 0, true }, { 0, 1, false }, { 3, 0, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "result " << c.result);
        panel.reset();
        writeUpdateFile();
        createPanel();

        workflow->setPhaseAndResult (UpdateWorkflow::ended, c.result);
        // Called directly to stand for an update that was still queued when the run ended.
        workflow->handleAsyncUpdate();

        EXPECT_EQ (workflow->getPhase(), UpdateWorkflow::ended);
        EXPECT_EQ (workflow->quitRequests, c.quitRequests);
        EXPECT_TRUE (workflow->shownEntries.empty());
        EXPECT_EQ (updateFile.existsAsFile(), c.updateFileRemains);
    }
}

// The connect work succeeded and posted its update, but the user's Cancel is
// handled first: the cancel finds result 0 and shows nothing, and the late
// update only repeats the end steps.
TEST_F (Workflow, SuccessPostedJustBeforeCancelShowsNothing)
{
    driveTo (UpdateWorkflow::confirm);

    // Starts the connect work with the default work function, which succeeds at once.
    workflow->nextPhase();
    // Waits for the worker to end without pumping the queue, so its success update is posted but
    // not yet handled.
    while (workflow->isThreadRunning())
        juce::Thread::sleep (1);

    workflow->endWorkflow();
    EXPECT_EQ (workflow->quitRequests, 1);
    EXPECT_TRUE (workflow->shownEntries.empty());

    // The cancel above deleted the file; writing it again shows that the late update's repeated
    // end steps delete it once more.
    writeUpdateFile();
    dispatchPendingMessages();
    EXPECT_EQ (workflow->getPhase(), UpdateWorkflow::ended);
    EXPECT_EQ (workflow->quitRequests, 2);
    EXPECT_TRUE (workflow->shownEntries.empty());
    EXPECT_FALSE (updateFile.exists());
}

// A quit that bypasses the workflow (the system asking the program to end)
// destroys the panel in the middle of a phase: the worker is stopped, and
// nothing is shown or requested. The unlocked firmware goes with the run's
// files all the same: it never outlives the program.
TEST_F (Workflow, DestroyingThePanelMidPhaseStopsTheWorkerQuietly)
{
    HeldWork connect;
    workflow->connectWork = connect.returning (2);
    driveTo (UpdateWorkflow::confirm);
    click ("button1");
    ASSERT_TRUE (dispatchUntil ([&] { return connect.started.load(); }));

    // Copied before the reset, because workflow is not used once the panel is gone.
    const auto shown = workflow->shownEntries;
    const auto quits = workflow->quitRequests;
    panel.reset();

    EXPECT_TRUE (shown.empty());
    EXPECT_EQ (quits, 0);
    EXPECT_FALSE (updateFile.exists());
}

//==============================================================================
TEST_F (Workflow, ChoosingTheCurrentLanguageChangesNothing)
{
    workflow->nextPhase();
    // The reload counter shows whether choosing a language read the entries again.
    const auto loads = TxtLoader::getInstance()->getEntryLoadCount();

    // Passes the box with English still selected, the same as picking the current language again.
    panel->comboBoxChanged (&languageBox());

    EXPECT_EQ (TxtLoader::getInstance()->getEntryLoadCount(), loads);
    expectView (englishPhases[0]);
}

TEST_F (Workflow, ChoosingAnotherLanguageRelabelsEverythingAndSwitchesTheTypeface)
{
    ASSERT_TRUE (japaneseAvailable) << "no Japanese locale could be generated";
    workflow->nextPhase();

    const auto typefaceOf = [] (const juce::Font& font) { return font.getTypefacePtr()->getName(); };
    const auto englishFace = typefaceOf (messageLabel().getFont());
    // Compared with the fixed expected face first, so the later round trip checks a known starting
    // point.
    EXPECT_EQ (englishFace, expectedtypeface::arial);

    languageBox().setSelectedId (2, juce::sendNotificationSync);
    expectView (japanesePhases[0]);
    EXPECT_EQ (languageBox().getText(), utf8 ("日本語"));
    EXPECT_EQ (typefaceOf (messageLabel().getFont()), expectedtypeface::msUiGothic);

    // Switching back must restore the same typeface that the English label had at the start.
    languageBox().setSelectedId (1, juce::sendNotificationSync);
    expectView (englishPhases[0]);
    EXPECT_EQ (typefaceOf (messageLabel().getFont()), englishFace);
}

// An item id that names no available language (nothing selected) is ignored.
TEST_F (Workflow, ClearedLanguageBoxKeepsTheLanguage)
{
    workflow->nextPhase();
    // Id 0 clears the selection; the language and the label must stay English.
    languageBox().setSelectedId (0, juce::sendNotificationSync);
    EXPECT_EQ (TxtLoader::getInstance()->getLanguage(), TxtLoader::english);
    EXPECT_EQ (messageLabel().getText(), utf8 (englishPhases[0].message));
}
} // namespace
