/*
 * Draws the popup-menu entries of the language list. namedLanguage matches an entry's text against
 * each language name from TxtLoader. getEntryFont switches to that language's font from
 * LanguageFonts and caps the height to fit the row. drawPopupMenuItem paints the highlight, icon
 * or tick, fitted text, shortcut and submenu arrow. The closed combo box keeps the framework's
 * font size and style but takes the current language's typeface.
 */
#include "app/look/LangLookAndFeel.h"

#include "app/look/LanguageFonts.h"
#include "resources/TxtLoader.h"

namespace
{
const juce::Colour highlightColour { 0xFF000040 };
const juce::Colour separatorUpperColour { 0x33000000 };
const juce::Colour separatorLowerColour { 0x66FFFFFF };
constexpr float inactiveOpacity = 0.3f;
constexpr float rowHeightPerFontHeight = 1.3f;
constexpr float minimumHorizontalScale = 0.7f;

// The language that the entry names, or -1 for an entry that names none.
int namedLanguage (const juce::String& entryText)
{
    auto* texts = TxtLoader::getInstance();

    // The first match wins; text that matches no language name keeps the popup-menu font.
    for (int language = 0; language < TxtLoader::numLanguages; ++language)
        if (entryText == texts->getLanguageName ((unsigned int) language))
            return language;

    return -1;
}

void drawSeparator (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto y = area.getCentreY();
    // Two one-pixel lines, dark over light and inset 5.5 from each side, make the separator rule.
    const auto left = area.getX() + 5.5f, right = area.getRight() - 5.5f;

    g.setColour (separatorUpperColour);
    g.drawLine (left, y, right, y);
    g.setColour (separatorLowerColour);
    g.drawLine (left, y + 1.0f, right, y + 1.0f);
}

void drawSubMenuArrow (juce::Graphics& g, juce::Rectangle<float> area, float ascent)
{
    const auto arrowHeight = 0.6f * ascent;
    // The arrow sits 0.6 row heights from the right edge and points right. Its height is 0.6 of
    // the ascent and its depth is 0.6 of that height.
    const auto x = area.getRight() - area.getHeight() * 0.6f;
    const auto halfHeight = area.getCentreY();

    juce::Path arrow;
    arrow.addTriangle (x, halfHeight - arrowHeight * 0.5f, x, halfHeight + arrowHeight * 0.5f, x + arrowHeight * 0.6f,
                       halfHeight);
    g.fillPath (arrow);
}
} // namespace

juce::Font LangLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    const auto font = juce::LookAndFeel_V2::getComboBoxFont (box);
    return LanguageFonts::currentFont (font.getHeight(), font.getStyleFlags());
}

juce::Font LangLookAndFeel::getEntryFont (const juce::String& text, int rowHeight)
{
    auto font = getPopupMenuFont();

    // The typeface goes onto this entry's font alone: the framework's default
    // sans-serif typeface stays as the panel set it.
    if (const auto language = namedLanguage (text); language >= 0)
        font = LanguageFonts::font (language, font.getHeight(), font.getStyleFlags());

    // Keeps the font at most 1/1.3 of the row: a 24-pixel row allows at most about 18.5.
    const auto maxHeight = (float) rowHeight / rowHeightPerFontHeight;

    if (font.getHeight() > maxHeight)
        font.setHeight (maxHeight);

    return font;
}

void LangLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                         bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                         const juce::String& text, const juce::String& shortcutKeyText,
                                         const juce::Drawable* icon, const juce::Colour* textColour)
{
    if (isSeparator)
    {
        drawSeparator (g, area.toFloat());
        return;
    }

    // The origin and any opacity change stay inside this entry, because they are restored when the
    // saved state goes out of scope.
    const juce::Graphics::ScopedSaveState savedState (g);
    g.setOrigin (area.getPosition());

    const auto width = area.getWidth(), height = area.getHeight();

    if (isHighlighted)
    {
        g.setColour (highlightColour);
        g.fillRect (1, 1, width - 2, height - 2);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        // A colour the menu supplies for this entry wins over the theme's text colour.
        g.setColour (textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId));
    }

    if (! isActive)
        g.setOpacity (inactiveOpacity);

    const auto font = getEntryFont (text, height);
    g.setFont (font);

    // This uses integer arithmetic: a 24-pixel row gives a left border of 30, and the icon gets 26
    // by 22 pixels of it.
    const auto leftBorder = (height * 5) / 4;

    if (icon != nullptr)
    {
        icon->drawWithin (g, juce::Rectangle<int> (2, 1, leftBorder - 4, height - 2).toFloat(),
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        const juce::Rectangle<float> tickArea (2.0f, (float) height * 0.5f - font.getAscent() * 0.5f,
                                               (float) (leftBorder - 4), font.getAscent());
        g.fillPath (tick, tick.getTransformToScaleToFit (tickArea, true));
    }

    // The text stays on one line and is squeezed down to 70 percent width before it is shortened.
    g.drawFittedText (text, leftBorder, 0, width - leftBorder - 4, height, juce::Justification::centredLeft, 1,
                      minimumHorizontalScale);

    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = font;
        // The shortcut is drawn at three quarters of the entry's height, right-aligned within 8
        // pixels of the edge.
        shortcutFont.setHeight (font.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, leftBorder, 0, width - leftBorder - 8, height, juce::Justification::centredRight,
                    true);
    }

    if (hasSubMenu)
        drawSubMenuArrow (g, juce::Rectangle<int> (0, 0, width, height).toFloat(), getPopupMenuFont().getAscent());
}
