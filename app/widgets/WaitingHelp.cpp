/*
 * Shows what is known while a mixer is awaited. A timer calls refresh every refreshMs, and each
 * call rebuilds the elapsed line, re-reads the shared WaitingNotes into note lines and an address
 * line, then shows either the firewall text or, after hintAfterSeconds, the general hint in the
 * child WrappedText. start must come before the timer runs, since it sets the clock, the announced
 * list and the font. paint draws the elapsed line, then the address line unless the hint shows,
 * then the notes. placeHint sets the hint below the notes and runs after anything that changes
 * their count or the hint's visibility.
 */
#include "app/widgets/WaitingHelp.h"

#include "app/RunObserver.h"
#include "app/look/LanguageFonts.h"
#include "app/look/PanelColours.h"
#include "app/widgets/SendProgress.h"
#include "resources/GuideTexts.h"
#include "resources/TxtLoader.h"

namespace
{
// Every painted row, and each step in the hint's position, is this many pixels.
constexpr int lineHeight = 15;
constexpr float textHeight = 12.8f;
constexpr int standardHintAfterSeconds = 20;

juce::Font textFont() { return LanguageFonts::currentFont (textHeight); }

// Names at most maxAddressesShown addresses and then one ellipsis: six addresses with a limit of 4
// give the first four and an ellipsis, and an empty array gives an empty string.
juce::String listAddresses (const juce::StringArray& addresses)
{
    juce::StringArray shown;

    for (int i = 0; i < juce::jmin (addresses.size(), WaitingHelp::maxAddressesShown); ++i)
        shown.add (addresses[i]);

    if (addresses.size() > WaitingHelp::maxAddressesShown)
        shown.add (juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6")));

    return shown.joinIntoString (", ");
}
} // namespace

WaitingHelp::WaitingHelp (const WaitingNotes& notesToRead, int hintAfterSecondsToUse)
    : juce::Component ("waiting help"), notes (notesToRead), hintAfterSeconds (hintAfterSecondsToUse)
{
    setInterceptsMouseClicks (false, false);
    hint.setName ("hint");
    // The hint is a child but starts hidden; only showHint and showFirewall make it appear.
    addChildComponent (hint);
    setVisible (false);
}

WaitingHelp::~WaitingHelp() { stopTimer(); }

int WaitingHelp::defaultHintAfterSeconds()
{
    return RunObserver::get().hintAfterSeconds (standardHintAfterSeconds);
}

void WaitingHelp::start (const juce::StringArray& announcedAddresses)
{
    startMs = juce::Time::getMillisecondCounterHiRes();
    announced = announcedAddresses;
    addressLine = GuideTexts::get ("waiting.addresses", listAddresses (announced));
    // Clearing the notes and the firewall flag lets a restarted wait report them again.
    noteLines.clear();
    firewallShown = false;
    // The firewall text recolours the hint, so each start sets the colour back.
    hint.setTextColour (juce::Colours::black);
    hint.setVisible (false);
    placeHint();
    hint.setFont (textFont());
    refresh();
    setVisible (true);
    startTimer (refreshMs);
}

void WaitingHelp::stop()
{
    stopTimer();
    hint.setVisible (false);
    setVisible (false);
}

void WaitingHelp::refresh()
{
    // Whole seconds, truncated: 19.9 s reads as 19, so the hint due at 20 waits for the first tick
    // after 20.0 s.
    const auto seconds = (int) ((juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0);
    const auto line = GuideTexts::get ("waiting.elapsed", SendProgress::formatDuration (seconds));

    // The title changes and a repaint happens only when the formatted text changes, not on every
    // tick.
    if (line != elapsedLine)
    {
        elapsedLine = line;
        setTitle (elapsedLine + ". " + addressLine);
        repaint();
    }

    readNotes();
    showFirewall();

    // Once the firewall text shows, hint.isVisible is already true, so the general hint never
    // replaces it.
    if (seconds >= hintAfterSeconds && ! hint.isVisible())
        showHint();
}

// A firewall that certainly blocks the mixer is the one cause worth naming:
// its text takes the hint's place at once, and the general hint stays away.
void WaitingHelp::showFirewall()
{
    const auto text = GuideTexts::firewall (notes.getFirewall(), TxtLoader::getInstance()->getLanguage());

    // firewallShown makes this a one-time step per start, even if the verdict later changes.
    if (firewallShown || text.isEmpty())
        return;

    firewallShown = true;
    hint.setText (text);
    hint.setTextColour (PanelColours::attentionText);
    hint.setVisible (true);
    placeHint();
    repaint();
    RunObserver::get().firewallShown (text);
}

juce::String WaitingHelp::hintText()
{
    const auto commands = platform::firewall::allowCommands();

    // With fewer than two commands the plain hint is used; otherwise only the first two fill the
    // template.
    if (commands.size() < 2)
        return GuideTexts::get ("waiting.hint");

    return GuideTexts::get ("waiting.hint.withCommands", commands[0], commands[1]);
}

void WaitingHelp::showHint()
{
    hint.setText (hintText());
    hint.setVisible (true);
    placeHint();
    repaint();
    RunObserver::get().hintShown (hint.getText());
}

void WaitingHelp::readNotes()
{
    // An adapter that cannot announce, or whose cable is unplugged, is no
    // longer named as announcing, and is again once it announces; the last
    // peer that left, and the last one refused, are named, not every one of
    // a scan.
    const auto silent = notes.getSilentAdapters();
    const auto unplugged = notes.getUnpluggedAdapters();
    const auto left = notes.getLeftAddresses();
    const auto refused = notes.getRefusedAddresses();
    juce::StringArray lines;
    auto announcing = announced;

    // Strips silent and unplugged adapters from a copy, so announced keeps them all and one that
    // recovers is named again on the next read.
    for (const auto* adapters : { &silent, &unplugged })
        for (const auto& adapter : *adapters)
            announcing.removeString (adapter);

    if (! silent.isEmpty())
        lines.add (GuideTexts::get ("waiting.notAnnouncing", silent.joinIntoString (", ")));

    if (! unplugged.isEmpty())
        lines.add (GuideTexts::get ("waiting.unplugged", unplugged.joinIntoString (", ")));

    if (! left.isEmpty())
        lines.add (GuideTexts::get ("waiting.leftAtOnce", left[left.size() - 1]));

    if (! refused.isEmpty())
        lines.add (GuideTexts::get ("waiting.refused", refused[refused.size() - 1]));

    // Unchanged lines return early, so the observer hears of each note once and the layout is not
    // redone each tick.
    if (lines == noteLines)
        return;

    for (const auto& note : lines)
        if (! noteLines.contains (note))
            RunObserver::get().noteShown (note);

    for (const auto& note : noteLines)
        if (! lines.contains (note))
            RunObserver::get().noteGone (note);

    noteLines = lines;
    // When every address is silent or unplugged, the address line is empty.
    addressLine = announcing.isEmpty() ? juce::String()
                                       : GuideTexts::get ("waiting.addresses", listAddresses (announcing));
    setTitle (elapsedLine + ". " + addressLine + ". " + noteLines.joinIntoString (". "));
    placeHint();
    repaint();
}

// Once the hint or the firewall's text shows, it takes the address line's
// room: the message area holds no more than four lines of Japanese under the
// notes otherwise.
int WaitingHelp::notesTop() const { return (hint.isVisible() ? 1 : 2) * lineHeight; }

void WaitingHelp::placeHint()
{
    // The hint starts 4 px under the last note: with two notes and no hint, 30 + 30 + 4 = 64.
    const auto top = notesTop() + noteLines.size() * lineHeight + 4;
    // The height is clamped at 0 when the notes fill the component.
    hint.setBounds (0, top, getWidth(), juce::jmax (0, getHeight() - top));
}

void WaitingHelp::paint (juce::Graphics& g)
{
    g.setFont (textFont());
    g.setColour (PanelColours::secondaryText);
    g.drawText (elapsedLine, 0, 0, getWidth(), lineHeight, juce::Justification::centredLeft, true);
    if (! hint.isVisible())
        g.drawText (addressLine, 0, lineHeight, getWidth(), lineHeight, juce::Justification::centredLeft, true);

    g.setColour (PanelColours::attentionText);
    // Notes use the same notesTop as placeHint, so notes and hint move up together once the hint
    // shows.
    for (int i = 0; i < noteLines.size(); ++i)
        g.drawText (noteLines[i], 0, notesTop() + i * lineHeight, getWidth(), lineHeight,
                    juce::Justification::centredLeft, true);
}

void WaitingHelp::resized() { placeHint(); }
