// What the panel shows beyond the phases' own texts: the busy bar, the help
// while waiting, the transfer's progress, the language box's typeface, the
// explained message boxes and the keys.

#include "PanelTestSupport.h"

#include "app/look/AlineButton.h"
#include "app/look/LanguageFonts.h"
#include "app/widgets/LineBreaker.h"
#include "app/widgets/SendProgress.h"
#include "app/widgets/WaitingHelp.h"
#include "resources/GuideTexts.h"
#include "resources/TxtLoader.h"
#include "tests/support/ExpectedTypefaces.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// Decodes a UTF-8 literal into a juce::String; every Japanese or ellipsis literal below goes
// through it before it is compared.
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

// Builds the whole panel on a recording workflow, with an update file in a fresh temporary folder;
// each test makes the panel itself through createPanel or startIn.
class Guides : public ::testing::Test
{
protected:
    void SetUp() override
    {
        japaneseAvailable = makeJapaneseAvailable();
        // A fatal failure here keeps the test body from running, since several tests switch to
        // Japanese.
        ASSERT_TRUE (japaneseAvailable) << "no Japanese locale could be generated";
        // A name of its own: ctest runs these tests in parallel processes, which
        // would otherwise race for the same free name.
        folder = juce::File::createTempFile ("guide-tests");
        // createTempFile only picks an unused name; the folder is made here.
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override
    {
        // The panel goes first, before the folder holding the file it was made with is deleted.
        panel.reset();
        folder.deleteRecursively();
    }

    void createPanel()
    {
        // workflow is filled in by makeRecordingPanel and is used only while panel lives.
        panel = makeRecordingPanel (folder.getChildFile ("ZRV417KLV_UPDATE.upd"), workflow);
        window.addAndMakeVisible (*panel);
    }

    void startIn (int language)
    {
        // The language is set through LANG before the panel is made. An English start sets nothing
        // and relies on each test that switches to Japanese setting LANG back to en_US.UTF-8.
        if (language == TxtLoader::japanese)
            setenv ("LANG", "ja_JP.UTF-8", 1);

        createPanel();
        // Moves the workflow into its first phase, then runs the queued messages so the panel
        // shows that phase before the test looks at it.
        workflow->nextPhase();
        dispatchPendingMessages();
    }

    // Children are found by their component names, searched from the panel down.
    juce::Label& messageLabel() { return *findChild<juce::Label> (*panel, "Message Label"); }
    juce::ComboBox& languageBox() { return *findChild<juce::ComboBox> (*panel, "langs"); }
    AlineButton& button (const char* name) { return *findChild<AlineButton> (*panel, name); }

    template <typename Guide>
    Guide& guide (const char* name)
    {
        // The busy bar, the waiting help and the send progress are looked up under the message
        // label, not the panel.
        auto* found = findChild<Guide> (messageLabel(), name);
        EXPECT_NE (found, nullptr) << name;
        return *found;
    }

    juce::String comboBoxTypeface()
    {
        // The closed box draws its text with a Label child; the first one found gives the typeface
        // name, and a box without one gives an empty string.
        for (auto* child : languageBox().getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label->getFont().getTypefacePtr()->getName();

        return {};
    }

    // Members are destroyed in reverse order, so the panel goes before the window and the GUI
    // initialiser last.
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component window;
    juce::File folder;
    bool japaneseAvailable = false;
    std::unique_ptr<MainComponent> panel;
    RecordingWorkflow* workflow = nullptr;
};

// A piece of the window on its own, with the program's texts that the panel
// would otherwise make and delete.
class GuidePiece : public ::testing::Test
{
protected:
    // japaneseAvailable is declared before texts, so the locale is made before getInstance builds
    // the loader and asks the platform whether Japanese is installed.
    GuidePiece() : japaneseAvailable (makeJapaneseAvailable()), texts (TxtLoader::getInstance()) {}
    // Deleting the instance lets the next test's getInstance build a new loader, with its own
    // language and load count.
    ~GuidePiece() override { TxtLoader::deleteInstance(); }

    juce::ScopedJuceInitialiser_GUI gui;
    const bool japaneseAvailable;
    TxtLoader* const texts;
};

// The family that each language's texts must be drawn in.
juce::String typefaceOf (int language)
{
    return language == TxtLoader::japanese ? expectedtypeface::msUiGothic : expectedtypeface::arial;
}
} // namespace

//==============================================================================
// The closed box's text takes the chosen language's typeface, the one a
// program started in that language draws it with, in both directions.
TEST_F (Guides, LanguageBoxTextUsesTheChosenLanguagesTypeface)
{
    for (const auto start : { TxtLoader::english, TxtLoader::japanese })
    {
        SCOPED_TRACE (start);
        startIn (start);
        // Works because there are exactly two languages, 0 and 1.
        const auto other = 1 - start;
        const auto startTypeface = comboBoxTypeface();
        const auto otherTypeface = typefaceOf (other);
        EXPECT_EQ (startTypeface, typefaceOf (start));
        // If both languages drew in the same family, the switches below would prove nothing, so
        // the test stops here.
        ASSERT_NE (startTypeface, otherTypeface);

        // Item IDs are the language index plus one: 1 for English, 2 for Japanese. The synchronous
        // notification applies the change before the checks that follow.
        languageBox().setSelectedId (other + 1, juce::sendNotificationSync);
        EXPECT_EQ (comboBoxTypeface(), otherTypeface);
        EXPECT_EQ (languageBox().getTitle(), GuideTexts::get ("access.language", other));

        languageBox().setSelectedId (start + 1, juce::sendNotificationSync);
        EXPECT_EQ (comboBoxTypeface(), startTypeface);

        // The panel is dropped and LANG set back, so the next start begins afresh in English.
        panel.reset();
        setenv ("LANG", "en_US.UTF-8", 1);
    }
}

//==============================================================================
TEST_F (Guides, EachGuideShowsInItsPhaseOnly)
{
    createPanel();
    // The test waits for each held work's started flag and checks the guides while that work is
    // held, then releases it to move on.
    HeldWork prepare, connect, send;
    workflow->prepareWork = prepare.returning (0);
    workflow->connectWork = connect.returning (0);
    workflow->sendWork = send.returning (0);

    // Compares the visibility of the three guides in one call: busy bar, waiting help, send
    // progress.
    auto expectShown = [this] (bool busy, bool waiting, bool progress)
    {
        EXPECT_EQ (guide<juce::Component> ("busy").isVisible(), busy);
        EXPECT_EQ (guide<WaitingHelp> ("waiting help").isVisible(), waiting);
        EXPECT_EQ (guide<SendProgress> ("send progress").isVisible(), progress);
    };

    // In the first phase, before any click, no guide shows.
    workflow->nextPhase();
    expectShown (false, false, false);

    // The first button starts the preparing work, which shows only the busy bar.
    button ("button1").triggerClick();
    ASSERT_TRUE (dispatchUntil ([&] { return prepare.started.load(); }));
    expectShown (true, false, false);

    prepare.release();
    ASSERT_TRUE (dispatchUntil ([&] { return workflow->getPhase() == UpdateWorkflow::confirm; }));
    expectShown (false, false, false);

    // While connecting, only the waiting help shows.
    button ("button1").triggerClick();
    ASSERT_TRUE (dispatchUntil ([&] { return connect.started.load(); }));
    expectShown (false, true, false);

    connect.release();
    // Once connected, the send starts and only the progress shows; after finishing none does.
    ASSERT_TRUE (dispatchUntil ([&] { return send.started.load(); }));
    expectShown (false, false, true);

    send.release();
    ASSERT_TRUE (dispatchUntil ([&] { return workflow->getPhase() == UpdateWorkflow::finished; }));
    expectShown (false, false, false);
}

//==============================================================================
TEST_F (GuidePiece, WaitingHintAppearsOnlyAfterItsTimeAndGoesWithTheHelp)
{
    WaitingNotes notes;
    // The second argument is the wait in seconds before the general hint. With 0 it shows as soon
    // as the help starts; with 20 it does not show yet.
    WaitingHelp patient (notes, 20), impatient (notes, 0);

    for (auto* help : { &patient, &impatient })
    {
        // A size is given because the help is not inside a panel here.
        help->setBounds (0, 0, 390, 88);
        help->start ({ "10.77.0.1", "192.168.1.20" });
    }

    EXPECT_FALSE (patient.isHintShown());
    EXPECT_TRUE (impatient.isHintShown());
    EXPECT_EQ (impatient.getHint().getText(), WaitingHelp::hintText());
    EXPECT_TRUE (impatient.getHint().getText().startsWith ("No mixer yet? Put the mixer into its update mode"));
    EXPECT_TRUE (impatient.getHint().getText().contains ("sudo ufw allow ZRV417KLV_UPDATE"));
    EXPECT_TRUE (impatient.getHint().getText().contains ("sudo firewall-cmd --add-service=zrv417klv-update"));
    // Straight after start the patient help already names its addresses and counts 0 s waited.
    EXPECT_EQ (patient.getAddressLine(), "Announcing on 10.77.0.1, 192.168.1.20");
    EXPECT_EQ (patient.getElapsedLine(), "Waiting for 0 s");

    // Stopping hides the hint along with the help itself.
    impatient.stop();
    EXPECT_FALSE (impatient.isHintShown());
    EXPECT_FALSE (impatient.isVisible());
}

// An adapter that cannot announce and one whose cable is unplugged are each
// named in their own note and no longer as announcing; once they announce
// again (the cable plugged in, switched on) the note goes and the address is
// back among those announced on.
TEST_F (GuidePiece, SilentAndUnpluggedAdaptersAreNotedUntilTheyAnnounceAgain)
{
    struct Case
    {
        const char* name;
        juce::StringArray silent, unplugged;
        juce::StringArray expectedNotes;
        juce::String expectedAddresses;
    };
    // A silent adapter gets the "off or unreachable" note, and unplugged ones share one note with
    // their addresses joined by commas. Each is dropped from the announcing line. When none
    // announce, as in the third case, that line is empty, and the silent note comes before the
    // unplugged one.
    const Case cases[] = {
        { "every adapter announces", {}, {}, {}, "Announcing on 10.77.0.1, 10.78.0.1, 192.168.1.20" },
        { "one unplugged", {}, { "10.77.0.1" }, { "Not announcing on 10.77.0.1: the cable is unplugged" },
          "Announcing on 10.78.0.1, 192.168.1.20" },
        { "one off, two unplugged", { "10.78.0.1" }, { "10.77.0.1", "192.168.1.20" },
          { "Not announcing on 10.78.0.1: adapter off or unreachable",
            "Not announcing on 10.77.0.1, 192.168.1.20: the cable is unplugged" },
          {} },
        { "plugged in again", {}, {}, {}, "Announcing on 10.77.0.1, 10.78.0.1, 192.168.1.20" },
    };

    // One help through every case in turn: each note must go as the wait
    // goes on, not only be absent from a fresh one.
    WaitingNotes notes;
    WaitingHelp help (notes, 20);
    help.start ({ "10.77.0.1", "10.78.0.1", "192.168.1.20" });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        notes.set (c.silent, c.unplugged, {}, {});
        // refresh re-reads the notes; the last case shows that notes set earlier are removed from
        // this same help.
        help.refresh();
        // On failure the lines are printed joined by "|".
        EXPECT_EQ (help.getNoteLines(), c.expectedNotes) << help.getNoteLines().joinIntoString ("|");
        EXPECT_EQ (help.getAddressLine(), c.expectedAddresses);
    }
}

TEST_F (GuidePiece, WaitingHelpNamesAtMostFourAddresses)
{
    WaitingNotes notes;
    WaitingHelp help (notes, 20);
    // With five addresses only the first four are named, followed by an ellipsis.
    help.start ({ "10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5" });
    EXPECT_EQ (help.getAddressLine(), "Announcing on 10.0.0.1, 10.0.0.2, 10.0.0.3, 10.0.0.4, " + utf8 ("…"));
}

// The panel gives the help the message's area under its first line; the
// hint must fit there whole, in either language.
TEST_F (Guides, HintFitsUnderTheWaitingMessageInBothLanguages)
{
    for (const auto language : { TxtLoader::english, TxtLoader::japanese })
    {
        SCOPED_TRACE (language);
        startIn (language);
        // The fresh help copies the bounds the panel gives its own help, so the hint is measured
        // in the real room for the current language.
        auto& help = guide<WaitingHelp> ("waiting help");
        WaitingNotes notes;
        // A 0 s wait shows the hint at once, without waiting out a timer.
        WaitingHelp impatient (notes, 0);
        impatient.setBounds (help.getBounds());
        impatient.start ({ "10.77.0.1" });
        ASSERT_TRUE (impatient.isHintShown());
        auto& hint = impatient.getHint();

        const auto text = hint.getText();
        const auto font = LanguageFonts::currentFont (12.8f);
        const auto lines = LineBreaker::wrap (text, font, (float) hint.getWidth());
        // The wrapped line count times the font height must not exceed the hint's height. For
        // example, 5 lines at a 15-pixel height need at least 75 pixels.
        EXPECT_LE ((float) lines.size() * font.getHeight(), (float) hint.getHeight()) << lines.joinIntoString ("|");
        // The panel's own help must end within the message label.
        EXPECT_LE (help.getBottom(), messageLabel().getHeight());

        impatient.stop();
        panel.reset();
        setenv ("LANG", "en_US.UTF-8", 1);
    }
}

// Each note of the wait is one line, cut at the help's edge: with the widest
// address, every note must fit that line whole, in either language.
TEST_F (Guides, WaitingNotesFitOneLineWithTheWidestAddressInBothLanguages)
{
    const char* keys[] = { "waiting.notAnnouncing", "waiting.unplugged", "waiting.leftAtOnce", "waiting.refused" };

    for (const auto language : { TxtLoader::english, TxtLoader::japanese })
    {
        startIn (language);
        const auto width = (float) guide<WaitingHelp> ("waiting help").getWidth();
        const auto font = LanguageFonts::currentFont (12.8f);

        for (const auto* key : keys)
        {
            const auto note = GuideTexts::get (key, "255.255.255.255");
            SCOPED_TRACE (juce::String (language) + " " + key);
            // Makes sure the address was filled in, so the width measured is that of a full note.
            ASSERT_TRUE (note.contains ("255.255.255.255"));
            EXPECT_LE (font.getStringWidthFloat (note), width) << note;
        }

        panel.reset();
        setenv ("LANG", "en_US.UTF-8", 1);
    }
}

// A firewall that certainly blocks the mixer is named at once, in place of
// the general hint, in either language, and whole in the hint's room; a
// verdict that blocks nothing leaves the wait as it was.
TEST_F (Guides, FirewallThatBlocksIsNamedAtOnceAndFitsInBothLanguages)
{
    using namespace platform::firewall;
    // Each verdict text has an English sentence and a Japanese fragment it must contain. The last
    // verdict blocks nothing and expects neither.
    struct Case
    {
        const char* given;
        const char* english;
        const char* japanese;
    };
    const Case cases[] = {
        { "rule-for-program:public:zrv417klv_update.exe",
          "The Windows firewall blocks this program on Public networks (inbound rule \"zrv417klv_update.exe\")",
          "ファイアウォールが パブリック ネットワークでこのプログラムをブロックしています（規則「zrv417klv_update.exe」）" },
        { "rule-for-port:private,public:Block 54000",
          "The Windows firewall blocks TCP port 54000 on Private, Public networks (inbound rule \"Block 54000\")",
          "プライベート・パブリック ネットワークで TCP ポート 54000 をブロックしています" },
        { "block-all:domain", "The Windows firewall blocks all incoming connections on Domain networks",
          "ドメイン ネットワークの着信接続をすべてブロックしています" },
        { "none:public", "", "" },
    };

    for (const auto language : { TxtLoader::english, TxtLoader::japanese })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (language) + " " + c.given);
            // A new panel for every case and language; it is dropped and LANG set back at the end
            // of each pass.
            startIn (language);
            auto& help = guide<WaitingHelp> ("waiting help");
            WaitingNotes notes;
            notes.setFirewall (verdictFromText (c.given));
            // The help waits 20 s for the general hint, so any hint shown at once is the
            // firewall's.
            WaitingHelp shown (notes, 20);
            shown.setBounds (help.getBounds());
            shown.start ({ "10.77.0.1" });

            const auto expected = utf8 (language == TxtLoader::english ? c.english : c.japanese);
            // Empty expected text means the firewall note and the hint both stay hidden.
            EXPECT_EQ (shown.isFirewallShown(), expected.isNotEmpty());
            EXPECT_EQ (shown.isHintShown(), expected.isNotEmpty()) << "the general hint waits its 20 s";

            if (expected.isNotEmpty())
            {
                const auto& hint = shown.getHint();
                EXPECT_TRUE (hint.getText().contains (expected))
                    << hint.getText();
                const auto font = LanguageFonts::currentFont (12.8f);
                // The same fit check as for the general hint: wrapped lines times font height
                // within the hint's height.
                const auto lines = LineBreaker::wrap (hint.getText(), font, (float) hint.getWidth());
                EXPECT_LE ((float) lines.size() * font.getHeight(), (float) hint.getHeight())
                    << lines.joinIntoString ("|");
            }

            shown.stop();
            panel.reset();
            setenv ("LANG", "en_US.UTF-8", 1);
        }
    }
}

//==============================================================================
TEST_F (GuidePiece, ProgressShowsTheShareAndTheAmountsInTheUnitOfTheTotal)
{
    struct Case
    {
        juce::int64 sent, total;
        double share;
        const char* amount;
    };
    // Amounts use the unit of the total. A total under 1,000,000 bytes shows whole KB; from there
    // it shows MB with one decimal. So 4194304 bytes shows as 4.2 MB, 999999 bytes as 1000 KB, and
    // a single byte sent already shows 1 KB. A count past the total stays at the total with share
    // 1.
    const Case cases[] = {
        // Decimal units, as mixer-update and the README give them.
        { 0, 0, 0.0, "0 KB of 0 KB" },
        { 0, 4000000, 0.0, "0.0 MB of 4.0 MB" },
        { 1200000, 4000000, 0.3, "1.2 MB of 4.0 MB" },
        { 2000000, 2000000, 1.0, "2.0 MB of 2.0 MB" },
        { 4194304, 4194304, 1.0, "4.2 MB of 4.2 MB" },
        { 1, 300000, 1.0 / 300000.0, "1 KB of 300 KB" },
        { 999999, 999999, 1.0, "1000 KB of 1000 KB" },
        // A count beyond the length (it cannot happen) stays at the whole.
        { 5000, 4000, 1.0, "4 KB of 4 KB" },
    };

    // The counter's fields are set by hand here; refresh reads them.
    SendProgress::Counter counter;
    SendProgress progress (counter);
    progress.start ("10.77.0.2");
    EXPECT_EQ (progress.getMixerLine(), "Mixer at 10.77.0.2");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.amount);
        counter.total = c.total;
        counter.sent = c.sent;
        progress.refresh();
        // The share is sent over total: 1200000 / 4000000 gives 0.3, and a zero total gives 0.
        EXPECT_DOUBLE_EQ (progress.getShare(), c.share);
        // The time left follows only after half a second of transfer.
        EXPECT_EQ (progress.getAmountLine(), c.amount);
    }

    progress.stop();
    // Stopping hides the progress.
    EXPECT_FALSE (progress.isVisible());
}

// What the session says of the mixer while it sends, poll after poll, reaches
// the progress display through the counter the workflow's poll fills: a
// quiet mixer shows the stall hint in place of the address, until data
// flows again.
TEST_F (GuidePiece, ProgressShowsTheSessionsStallUntilDataFlowsAgain)
{
    struct Poll
    {
        const char* name;
        juce::int64 sent;
        bool stalled;
        const char* amount; // the line's start
        bool hintShown;
    };
    // A stalled poll adds the stall words after the amount and shows the stall hint; the next
    // flowing poll removes both.
    const Poll polls[] = {
        { "flowing", 1000000, false, "1.0 MB of 2.0 MB", false },
        { "quiet", 1200000, true, "1.2 MB of 2.0 MB   the mixer has stopped taking data", true },
        { "still quiet", 1200000, true, "1.2 MB of 2.0 MB   the mixer has stopped taking data", true },
        { "flowing again", 1400000, false, "1.4 MB of 2.0 MB", false },
    };

    TransferCounter counter;
    SendProgress progress (counter);
    progress.start ("10.77.0.2");

    for (const auto& poll : polls)
    {
        SCOPED_TRACE (poll.name);
        UpdateSession::Mixer mixer;
        mixer.address = "10.77.0.2";
        mixer.bytesTotal = 2000000;
        mixer.bytesSent = poll.sent;
        mixer.stalled = poll.stalled;

        // take copies the session's snapshot of the mixer into the counter the display reads.
        counter.take (mixer);
        progress.refresh();

        // Only the start is compared, since more may follow on the line.
        EXPECT_TRUE (progress.getAmountLine().startsWith (poll.amount)) << progress.getAmountLine();
        EXPECT_EQ (progress.isStallShown(), poll.hintShown);
    }

    progress.stop();
}

TEST_F (GuidePiece, ProgressFormatsDurationsInEitherLanguage)
{
    struct Case
    {
        int seconds;
        const char* english;
        const char* japanese;
    };
    // Under a minute shows seconds alone; from 60 up it shows minutes and two-digit seconds, so
    // 125 gives 2 min 05 s. Japanese uses the same layout with its own units.
    const Case cases[] = {
        { 0, "0 s", "0 秒" },
        { 59, "59 s", "59 秒" },
        { 60, "1 min 00 s", "1 分 00 秒" },
        { 125, "2 min 05 s", "2 分 05 秒" },
    };

    // The test stops unless the locale exists and the loader offers Japanese, since every case
    // switches to it.
    ASSERT_TRUE (japaneseAvailable && texts->isLanguageAvailable (TxtLoader::japanese));

    for (const auto& c : cases)
    {
        // The language is switched on the shared loader right before each call, so formatDuration
        // is checked in whichever language is current.
        texts->setLanguage (TxtLoader::english);
        EXPECT_EQ (SendProgress::formatDuration (c.seconds), c.english);
        texts->setLanguage (TxtLoader::japanese);
        EXPECT_EQ (SendProgress::formatDuration (c.seconds), utf8 (c.japanese));
    }
}

//==============================================================================
//==============================================================================
// Return presses the first button and Escape the second, only where they are
// enabled; Space presses the button it reaches.
TEST_F (Guides, ReturnEscapeAndSpacePressTheirButtonsWhereEnabled)
{
    createPanel();
    HeldWork connect;
    workflow->connectWork = connect.returning (0);

    workflow->nextPhase();
    // In the first phase Return acts as the first button and moves the workflow to confirm.
    ASSERT_TRUE (panel->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_TRUE (dispatchUntil ([&] { return workflow->getPhase() == UpdateWorkflow::confirm; }));

    // Space on the first button starts connecting.
    EXPECT_TRUE (button ("button1").keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    ASSERT_TRUE (dispatchUntil ([&] { return connect.started.load(); }));

    // Return reaches the panel whichever button has the focus; START is
    // disabled while connecting.
    EXPECT_FALSE (button ("button2").keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    // The panel takes Return, but the first button is disabled while connecting, so the phase
    // stays.
    EXPECT_TRUE (panel->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    dispatchPendingMessages();
    EXPECT_EQ (workflow->getPhase(), UpdateWorkflow::connect);

    // Space on the disabled first button is taken but does nothing either.
    EXPECT_TRUE (button ("button1").keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    dispatchPendingMessages();
    EXPECT_EQ (workflow->getPhase(), UpdateWorkflow::connect);

    // Escape presses the second button and ends the run; the workflow records that entry 12 was
    // shown.
    EXPECT_TRUE (panel->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    ASSERT_TRUE (dispatchUntil ([&] { return workflow->getPhase() == UpdateWorkflow::ended; }));
    EXPECT_EQ (workflow->shownEntries, std::vector<int> { 12 });
}

TEST_F (Guides, EscapeDoesNothingWhereTheSecondButtonIsDisabled)
{
    createPanel();
    // Two clicks on the first button lead through confirm to finished.
    workflow->nextPhase();
    button ("button1").triggerClick();
    ASSERT_TRUE (dispatchUntil ([&] { return workflow->getPhase() == UpdateWorkflow::confirm; }));
    button ("button1").triggerClick();
    ASSERT_TRUE (dispatchUntil ([&] { return workflow->getPhase() == UpdateWorkflow::finished; }));

    EXPECT_FALSE (button ("button2").isEnabled());
    // Escape is still taken by the panel, but with the second button disabled the phase stays
    // finished.
    EXPECT_TRUE (panel->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    dispatchPendingMessages();
    EXPECT_EQ (workflow->getPhase(), UpdateWorkflow::finished);

    // Return ends the run from finished with no entry shown.
    EXPECT_TRUE (panel->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_TRUE (dispatchUntil ([&] { return workflow->getPhase() == UpdateWorkflow::ended; }));
    EXPECT_TRUE (workflow->shownEntries.empty());
}

TEST_F (Guides, ButtonsAndTheLanguageBoxCarryAccessibleNamesInTheCurrentLanguage)
{
    startIn (TxtLoader::english);
    EXPECT_EQ (languageBox().getTitle(), "Language");
    EXPECT_EQ (button ("button1").getTitle(), "OK");
    EXPECT_EQ (button ("button2").getTitle(), "Cancel");

    // Selecting ID 2 switches to Japanese, and the accessible titles follow at once.
    languageBox().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (languageBox().getTitle(), utf8 ("言語"));
    EXPECT_EQ (button ("button2").getTitle(), utf8 ("中断"));
}

TEST_F (Guides, ArrowsChooseTheLanguageWhileTheListIsShown)
{
    startIn (TxtLoader::english);

    // Down, pressed on the panel in the first phase, moves the language one row down, and the
    // buttons are relabelled right away.
    EXPECT_TRUE (panel->keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (TxtLoader::getInstance()->getLanguage(), TxtLoader::japanese);
    EXPECT_EQ (button ("button2").getButtonText(), utf8 ("中断"));

    // The list's end holds.
    EXPECT_TRUE (panel->keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (TxtLoader::getInstance()->getLanguage(), TxtLoader::japanese);

    EXPECT_TRUE (panel->keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (TxtLoader::getInstance()->getLanguage(), TxtLoader::english);

    button ("button1").triggerClick();
    // Past the first phase the panel no longer takes the arrows, and the language stays as it is.
    ASSERT_TRUE (dispatchUntil ([&] { return workflow->getPhase() >= UpdateWorkflow::confirm; }));
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (TxtLoader::getInstance()->getLanguage(), TxtLoader::english);
}
