#pragma once

// Reads JSON lines with an independent parser (Python's json module, which
// refuses what JSON does not have: "\a", raw control characters in a
// string), so that what our writer produces is never judged by the JUCE
// parser it was made for.

#include <juce_core/juce_core.h>

namespace strictjson
{
// For every line of the file, one line "name=VALUE ..." with the fields in
// file order: a string as the hex of its UTF-8 bytes, anything else as JSON.
// A line that is not a JSON object gives "refused: REASON" and ends the
// reading. Empty when the parser could not be run at all.
inline juce::String fieldsOfEveryLine (const juce::File& file)
{
    static constexpr const char* script = R"(
import json, sys
for line in open(sys.argv[1], encoding="utf-8"):
    try:
        value = json.loads(line)
        if not isinstance(value, dict):
            raise ValueError("not an object")
    except ValueError as e:
        print("refused: %s" % e)
        sys.exit(0)
    print(" ".join("%s=%s" % (k, v.encode("utf-8").hex() if isinstance(v, str) else json.dumps(v))
                   for k, v in value.items()))
)";
    juce::ChildProcess python;
    if (! python.start (juce::StringArray { "python3", "-c", script, file.getFullPathName() }))
        return {};

    const auto output = python.readAllProcessOutput();
    return python.getExitCode() == 0 ? output : juce::String();
}

// How fieldsOfEveryLine gives a text field.
inline juce::String field (const char* name, const juce::String& text)
{
    return juce::String (name) + "=" + juce::String::toHexString (text.toRawUTF8(), (int) text.getNumBytesAsUTF8(), 0);
}
} // namespace strictjson
