#include "LookTestSupport.h"

#include "app/look/BtnLookAndFeel.h"

namespace
{
const juce::Colour panelColour { 0xFFEFEBDE };

class BtnLookAndFeelTest : public LookTest
{
protected:
    BtnLookAndFeelTest() { button.setSize (120, 24); }

    // The fills that drawButtonBackground made: the body, then its outline.
    const std::vector<RecordingRenderer::Fill>& drawBackground (bool highlighted = false, bool down = false)
    {
        image = makeCanvas (juce::jmax (1, button.getWidth()), juce::jmax (1, button.getHeight()));
        recorder = std::make_unique<RecordingRenderer> (image);
        juce::Graphics g (*recorder);
        lookAndFeel.drawButtonBackground (g, button, panelColour, highlighted, down);
        return recorder->fills;
    }

    BtnLookAndFeel lookAndFeel;
    juce::TextButton button;
    juce::Image image;
    std::unique_ptr<RecordingRenderer> recorder;
};

void expectRectangleNear (juce::Rectangle<float> actual, juce::Rectangle<float> expected)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), 1.0e-3f);
    EXPECT_NEAR (actual.getY(), expected.getY(), 1.0e-3f);
    EXPECT_NEAR (actual.getRight(), expected.getRight(), 1.0e-3f);
    EXPECT_NEAR (actual.getBottom(), expected.getBottom(), 1.0e-3f);
}

TEST_F (BtnLookAndFeelTest, BodyShapeFollowsTheConnectedEdges)
{
    using P = juce::Point<float>;

    struct Case
    {
        const char* name;
        int connectedEdges;
        juce::Rectangle<float> bounds;
        std::vector<P> inside, outside;
    };

    // Normal enabled outline 0.7: free sides are inset 0.35, connected ones
    // 0.1. A free 24-pixel side is a half circle of radius 11.65 about y = 12.
    const Case cases[] = {
        { "connected all round: rectangle",
          15,
          { 0.1f, 0.1f, 119.8f, 23.8f },
          { P (0.3f, 0.3f), P (119.7f, 0.3f), P (119.7f, 23.7f), P (0.3f, 23.7f) },
          { P (0.05f, 12.0f), P (60.0f, 23.95f) } },
        { "no connections: pill",
          0,
          { 0.35f, 0.35f, 119.3f, 23.3f },
          { P (1.0f, 12.0f), P (119.0f, 12.0f), P (60.0f, 1.0f), P (60.0f, 23.0f) },
          { P (1.5f, 1.5f), P (118.5f, 1.5f), P (118.5f, 22.5f), P (1.5f, 22.5f) } },
        { "connected on the left only",
          juce::Button::ConnectedOnLeft,
          { 0.1f, 0.35f, 119.55f, 23.3f },
          { P (0.3f, 0.5f), P (0.3f, 23.5f), P (119.0f, 12.0f) },
          { P (118.5f, 1.5f), P (118.5f, 22.5f) } },
        { "connected on top and bottom: every corner square",
          juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom,
          { 0.35f, 0.1f, 119.3f, 23.8f },
          { P (0.5f, 0.3f), P (119.5f, 0.3f), P (119.5f, 23.7f), P (0.5f, 23.7f) },
          { P (0.2f, 12.0f) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        button.setConnectedEdges (c.connectedEdges);

        const auto& fills = drawBackground();
        ASSERT_EQ (fills.size(), 2u);

        const auto& body = fills[0].path;
        expectRectangleNear (body.getBounds(), c.bounds);

        for (auto p : c.inside)
            EXPECT_TRUE (body.contains (p)) << p.toString();
        for (auto p : c.outside)
            EXPECT_FALSE (body.contains (p)) << p.toString();
    }
}

TEST_F (BtnLookAndFeelTest, StateSetsBodyColourOutlineColourAndThickness)
{
    struct Case
    {
        const char* name;
        bool enabled, highlighted, down;
        float thickness;
        int red, green, blue;
        float bodyAlpha;
        int outlineRed, outlineGreen, outlineBlue;
        float outlineAlpha;
    };

    // The panel colour 239, 235, 222 with its saturation times 0.9 is about
    // 239, 235, 224; hovering lays black at 0.1 over it, pressing at 0.2. The
    // framework blends in 8-bit steps, which may darken by a further unit or two.
    // The outline is that body darker by 0.4: 239, 235, 224 become 170, 167,
    // 160; 215, 212, 201 become 153, 151, 143; 191, 188, 179 become 136, 134, 127.
    const Case cases[] = {
        { "normal", true, false, false, 0.7f, 239, 235, 224, 1.0f, 170, 167, 160, 1.0f },
        { "hovered", true, true, false, 1.2f, 215, 212, 201, 1.0f, 153, 151, 143, 1.0f },
        { "pressed", true, false, true, 1.2f, 191, 188, 179, 1.0f, 136, 134, 127, 1.0f },
        { "pressed and hovered", true, true, true, 1.2f, 191, 188, 179, 1.0f, 136, 134, 127, 1.0f },
        { "disabled", false, false, false, 0.4f, 239, 235, 224, 0.5f, 170, 167, 160, 0.75f },
    };

    button.setConnectedEdges (15);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        button.setEnabled (c.enabled);

        const auto& fills = drawBackground (c.highlighted, c.down);
        ASSERT_EQ (fills.size(), 2u);

        const auto body = fills[0].colour;
        EXPECT_NEAR (body.getRed(), c.red, 3);
        EXPECT_NEAR (body.getGreen(), c.green, 3);
        EXPECT_NEAR (body.getBlue(), c.blue, 3);
        EXPECT_NEAR (body.getFloatAlpha(), c.bodyAlpha, 0.01f);

        const auto outline = fills[1].colour;
        EXPECT_NEAR (outline.getRed(), c.outlineRed, 3);
        EXPECT_NEAR (outline.getGreen(), c.outlineGreen, 3);
        EXPECT_NEAR (outline.getBlue(), c.outlineBlue, 3);
        EXPECT_NEAR (outline.getFloatAlpha(), c.outlineAlpha, 0.01f);

        // A mitred stroke of a rectangle reaches half its width beyond it.
        const auto strokeWidth = fills[1].path.getBounds().getWidth() - fills[0].path.getBounds().getWidth();
        EXPECT_NEAR (strokeWidth, c.thickness, 1.0e-3f);
    }
}

// Drawn as the window draws it: the body's colour everywhere inside, the
// darker outline along the edge, nothing from a gradient.
TEST_F (BtnLookAndFeelTest, BodyIsFilledEvenlyWithoutGradient)
{
    button.setConnectedEdges (15);
    drawBackground();

    for (auto p : { juce::Point<int> (5, 3), juce::Point<int> (60, 12), juce::Point<int> (110, 20),
                    juce::Point<int> (5, 21), juce::Point<int> (118, 2) })
    {
        const auto pixel = image.getPixelAt (p.x, p.y);
        EXPECT_NEAR (pixel.getRed(), 239, 3) << p.toString();
        EXPECT_NEAR (pixel.getGreen(), 235, 3) << p.toString();
        EXPECT_NEAR (pixel.getBlue(), 224, 3) << p.toString();
    }

    // The edge row is covered by the outline, so it is darker than the body
    // and the white canvas alike.
    for (auto p : { juce::Point<int> (60, 0), juce::Point<int> (0, 12), juce::Point<int> (119, 12), juce::Point<int> (60, 23) })
        EXPECT_LT (image.getPixelAt (p.x, p.y).getRed(), 225) << p.toString();
}

TEST_F (BtnLookAndFeelTest, NoBodyWhereTheInnerSizeIsNotLargerThanTheOutline)
{
    struct Case
    {
        int width, height, connectedEdges;
        bool drawn;
    };

    const Case cases[] = {
        { 120, 1, 0, false }, // inner height 0.3
        { 1, 24, 0, false }, // inner width 0.3
        { 120, 1, 15, true }, // inner height 0.8
        { 120, 0, 15, false }, // nothing to draw in
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) + " edges "
                      + juce::String (c.connectedEdges));
        button.setSize (c.width, c.height);
        button.setConnectedEdges (c.connectedEdges);

        EXPECT_EQ (drawBackground().empty(), ! c.drawn);
    }
}
} // namespace
