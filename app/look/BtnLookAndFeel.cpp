/*
 * Draws a button's body as one path. drawButtonBackground reads the button's keyboard focus and
 * hands over to drawButtonBody. drawButtonBody picks the outline thickness, takes the flat sides
 * from the button's connected edges and chooses the body colour. It then fills and strokes the
 * path that createBodyPath builds. A corner is rounded only between two free sides, with a radius
 * of half the shorter side. The focus ring is drawn only for Focus::marked, which
 * drawButtonBackground never passes, so callers of drawButtonBody choose it.
 */
#include "app/look/BtnLookAndFeel.h"

namespace
{
constexpr float disabledOutline = 0.4f;
constexpr float activeOutline = 1.2f;
constexpr float normalOutline = 0.7f;
constexpr float connectedInset = 0.1f;
constexpr float outlineDarkening = 0.4f;
constexpr float outlineAlphaFactor = 1.5f;

// The outline is thicker under the mouse or while pressed; a disabled button gets the thinnest
// outline, whatever its state.
float outlineThickness (const juce::Button& button, bool highlighted, bool down)
{
    if (! button.isEnabled())
        return disabledOutline;

    return (down || highlighted) ? activeOutline : normalOutline;
}

constexpr float focusRingInset = 3.0f;
constexpr float focusRingThickness = 1.0f;

juce::Colour bodyColour (const juce::Button& button, juce::Colour background, bool highlighted, bool down,
                         bool focused)
{
    // Focus makes the colour more saturated and no focus slightly less. Pressing then moves it
    // further from its own shade than hovering does, and a disabled button is half transparent.
    auto colour = background.withMultipliedSaturation (focused ? 1.3f : 0.9f);

    if (down)
        colour = colour.contrasting (0.2f);
    else if (highlighted)
        colour = colour.contrasting (0.1f);

    return colour.withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);
}
struct FlatSides
{
    bool left = false, right = false, top = false, bottom = false;
};

// Clockwise from the top left. A negative corner size means half the shorter
// side, which turns free short sides into half circles.
juce::Path createBodyPath (juce::Rectangle<float> area, float cornerSize, FlatSides flatSides)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    // Example: a free 119.3 by 23.3 area gets a radius of 11.65, so its short ends become half
    // circles. With every side flat the radius is computed but unused, and the path is a plain
    // rectangle.
    const auto cs = cornerSize < 0.0f ? juce::jmin (w, h) * 0.5f : cornerSize;
    const auto cs2 = cs * 2.0f;
    const auto pi = juce::MathConstants<float>::pi;

    const auto roundTopLeft = ! (flatSides.left || flatSides.top);
    const auto roundTopRight = ! (flatSides.right || flatSides.top);
    const auto roundBottomRight = ! (flatSides.right || flatSides.bottom);
    const auto roundBottomLeft = ! (flatSides.left || flatSides.bottom);

    juce::Path path;

    if (roundTopLeft)
    {
        path.startNewSubPath (x, y + cs);
        // Arc angles run clockwise from twelve o'clock, so this quarter goes from the left side up
        // to the top edge; addArc joins each arc to the line before it.
        path.addArc (x, y, cs2, cs2, pi * 1.5f, pi * 2.0f);
    }
    else
    {
        path.startNewSubPath (x, y);
    }

    if (roundTopRight)
    {
        path.lineTo (x + w - cs, y);
        path.addArc (x + w - cs2, y, cs2, cs2, 0.0f, pi * 0.5f);
    }
    else
    {
        path.lineTo (x + w, y);
    }

    if (roundBottomRight)
    {
        path.lineTo (x + w, y + h - cs);
        path.addArc (x + w - cs2, y + h - cs2, cs2, cs2, pi * 0.5f, pi);
    }
    else
    {
        path.lineTo (x + w, y + h);
    }

    if (roundBottomLeft)
    {
        path.lineTo (x + cs, y + h);
        path.addArc (x, y + h - cs2, cs2, cs2, pi, pi * 1.5f);
    }
    else
    {
        path.lineTo (x, y + h);
    }

    path.closeSubPath();
    return path;
}

juce::Colour outlineColour (juce::Colour body)
{
    return body.darker (outlineDarkening).withMultipliedAlpha (outlineAlphaFactor);
}

void drawBody (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float thickness,
               FlatSides flatSides)
{
    // An area too small for its outline is left undrawn.
    if (thickness >= area.getWidth() || thickness >= area.getHeight())
        return;

    const auto path = createBodyPath (area, -1.0f, flatSides);

    g.setColour (colour);
    g.fillPath (path);

    g.setColour (outlineColour (colour));
    g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

// The same shape inside the outline, drawn in the outline's colour.
void drawFocusRing (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour body, FlatSides flatSides)
{
    // The body needs more than 6 pixels each way; a smaller body gets no ring.
    const auto inner = area.reduced (focusRingInset);

    if (inner.isEmpty())
        return;

    g.setColour (outlineColour (body));
    g.strokePath (createBodyPath (inner, -1.0f, flatSides), juce::PathStrokeType (focusRingThickness));
}
} // namespace

void BtnLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                           const juce::Colour& backgroundColour, bool shouldDrawButtonAsHighlighted,
                                           bool shouldDrawButtonAsDown)
{
    drawButtonBody (g, button, backgroundColour, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown,
                    button.hasKeyboardFocus (true) ? Focus::focused : Focus::none);
}

void BtnLookAndFeel::drawButtonBody (juce::Graphics& g, juce::Button& button, juce::Colour backgroundColour,
                                     bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown, Focus focus)
{
    const auto thickness = outlineThickness (button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    const auto half = thickness * 0.5f;

    FlatSides flat;
    flat.left = button.isConnectedOnLeft();
    flat.right = button.isConnectedOnRight();
    flat.top = button.isConnectedOnTop();
    flat.bottom = button.isConnectedOnBottom();

    // Free sides are inset by half the stroke so the outline, which is centred on the path, stays
    // inside the button. Connected sides are inset only 0.1 so neighbours nearly meet. Example: an
    // unconnected 120 by 24 button at rest has thickness 0.7 and the area 0.35, 0.35, 119.3, 23.3.
    const auto left = flat.left ? connectedInset : half;
    const auto right = flat.right ? connectedInset : half;
    const auto top = flat.top ? connectedInset : half;
    const auto bottom = flat.bottom ? connectedInset : half;

    const juce::Rectangle<float> area (left, top, (float) button.getWidth() - left - right,
                                       (float) button.getHeight() - top - bottom);

    const auto body = bodyColour (button, backgroundColour, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown,
                                  focus != Focus::none);
    drawBody (g, area, body, thickness, flat);

    if (focus == Focus::marked)
        drawFocusRing (g, area, body, flat);
}
