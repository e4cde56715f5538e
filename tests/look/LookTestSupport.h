#pragma once

#include "tests/support/GlyphPictures.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// A software renderer that also notes what was drawn: every glyph with the
// font and colour it was drawn in, every filled path and rectangle with its
// colour. Drawing still lands in the image.
class RecordingRenderer : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    struct Glyph
    {
        juce::Font font;
        juce::Colour colour;
        juce::Point<float> position;
    };

    struct Fill
    {
        juce::Path path; // rectangles are noted as paths too
        juce::Colour colour;
    };

    explicit RecordingRenderer (const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer (image) {}

    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        const auto offset = stack->transform.offset.toFloat();
        glyphs.push_back ({ stack->font,
                            stack->fillType.colour,
                            { t.getTranslationX() + offset.x, t.getTranslationY() + offset.y } });
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
    }

    void fillPath (const juce::Path& path, const juce::AffineTransform& t) override
    {
        auto placed = path;
        placed.applyTransform (t.translated (stack->transform.offset.toFloat()));
        fills.push_back ({ placed, stack->fillType.colour });
        juce::LowLevelGraphicsSoftwareRenderer::fillPath (path, t);
    }

    void fillRect (const juce::Rectangle<int>& r, bool replace) override
    {
        noteRectangle (r.toFloat());
        juce::LowLevelGraphicsSoftwareRenderer::fillRect (r, replace);
    }

    void fillRect (const juce::Rectangle<float>& r) override
    {
        noteRectangle (r);
        juce::LowLevelGraphicsSoftwareRenderer::fillRect (r);
    }

    std::vector<Glyph> glyphs;
    std::vector<Fill> fills;

private:
    void noteRectangle (juce::Rectangle<float> r)
    {
        juce::Path path;
        path.addRectangle (r + stack->transform.offset.toFloat());
        fills.push_back ({ path, stack->fillType.colour });
    }
};

// GUI classes need the framework's message manager, but no display: all
// drawing goes into images.
class LookTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    static void TearDownTestSuite() { gui.reset(); }

    void TearDown() override { juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName ({}); }

    static juce::Image makeCanvas (int width, int height, juce::Colour background = juce::Colours::white)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        image.clear (image.getBounds(), background);
        return image;
    }

    // Pixels inside the area that are less than half as bright as the
    // background: text, but not the button outline.
    static int countInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
    {
        return glyphpictures::inkIn (image, area, background);
    }

    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};

inline juce::String japaneseLanguageName()
{
    return juce::String (juce::CharPointer_UTF8 ("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e")); // 日本語
}
