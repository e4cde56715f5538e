#include "json/JsonLine.h"

#include <cmath>

namespace
{
// juce::JSON writes U+0007 as "\a", which JSON does not have; every other
// character it writes in a form JSON knows. Its output holds a backslash
// only as the first of an escape pair, so the pairs can be walked through.
juce::String withStandardEscapes (const juce::String& written)
{
    if (! written.contains ("\\a"))
        return written;

    juce::String fixed;
    fixed.preallocateBytes (written.getNumBytesAsUTF8() + 8);

    for (auto p = written.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        fixed += c;

        if (c == '\\' && ! p.isEmpty())
        {
            const auto escaped = p.getAndAdvance();
            fixed += escaped == 'a' ? juce::String ("u0007") : juce::String::charToString (escaped);
        }
    }

    return fixed;
}
} // namespace

JsonLine::JsonLine() : object (new juce::DynamicObject()) {}

JsonLine& JsonLine::set (const juce::Identifier& name, const juce::var& value)
{
    object->setProperty (name, value);
    return *this;
}

JsonLine& JsonLine::setSeconds (const juce::Identifier& name, double seconds)
{
    return set (name, std::round (seconds * 1000.0) / 1000.0);
}

juce::var JsonLine::toVar() const { return juce::var (object.get()); }

juce::String JsonLine::toString() const { return withStandardEscapes (juce::JSON::toString (toVar(), true)); }
