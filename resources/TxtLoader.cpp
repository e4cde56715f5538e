#include "resources/TxtLoader.h"

#include "platform/Platform.h"
#include "resources/EmbeddedData.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

namespace
{
struct LanguageRow
{
    uint16_t identifier;
    const unsigned char* document;
    const size_t* length;
};

const LanguageRow languageTable[TxtLoader::numLanguages] = {
    { 0x0409, EmbeddedData::englishText, &EmbeddedData::englishTextSize },
    { 0x0411, EmbeddedData::japaneseText, &EmbeddedData::japaneseTextSize },
};

// A longer line is cut after this many bytes; the rest of it is ignored.
constexpr size_t maxLineLength = 2047;

const char* asChars (const unsigned char* bytes) { return reinterpret_cast<const char*> (bytes); }

// The next occurrence of c at or after from, or nullptr. Remembers its last
// answer so that a document without one kind of line end is scanned once,
// not once per line.
class ByteFinder
{
public:
    ByteFinder (char byteToFind, const char* documentEnd) : c (byteToFind), end (documentEnd) {}

    const char* findFrom (const char* from)
    {
        const bool stale = searchedFrom == nullptr || from < searchedFrom || (found != nullptr && from > found);

        if (stale)
        {
            found = static_cast<const char*> (std::memchr (from, c, static_cast<size_t> (end - from)));
            searchedFrom = from;
        }

        return found;
    }

private:
    char c;
    const char* end;
    const char* searchedFrom = nullptr;
    const char* found = nullptr;
};

bool isSkippedLine (std::string_view line)
{
    return line.empty() || line[0] == '\r' || line[0] == '\n' || line[0] == '#';
}

bool contains (std::string_view line, const char* word) { return line.find (word) != std::string_view::npos; }

// Same as juce::String::fromUTF8, without its debug assertion on malformed
// bytes: a damaged document must load without stopping a debug build.
// The bytes come from a std::string, so the decoder's look-ahead stops at its NUL.
juce::String stringFromUtf8 (const std::string& bytes)
{
    return juce::String (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()));
}

// The character that a backslash followed by c stands for; none when the
// backslash is an ordinary character.
std::optional<char> resolveEscape (char c)
{
    switch (c)
    {
        case 'r':
            return '\r';
        case 'n':
            return '\n';
        case 't':
            return '\t';
        case '"':
            return '"';
        case '\\':
            return '\\';
        default:
            return std::nullopt;
    }
}

const juce::String* stringAt (const juce::String* table, unsigned int size, unsigned int index)
{
    return index < size ? table + index : nullptr;
}
} // namespace

TxtLoader* TxtLoader::instance = nullptr;

TxtLoader* TxtLoader::getInstance()
{
    if (instance == nullptr)
        instance = new TxtLoader (platform::getUserUiLanguageId(), platform::isJapaneseLocaleInstalled());

    return instance;
}

void TxtLoader::deleteInstance()
{
    delete instance;
    instance = nullptr;
}

TxtLoader::TxtLoader (uint16_t uiLanguage, bool japaneseInstalled)
{
    const auto* common = asChars (EmbeddedData::commonText);
    loadSection (common, EmbeddedData::commonTextSize, Section::fonts, fontNames, numLanguages);
    loadSection (common, EmbeddedData::commonTextSize, Section::languageNames, languageNames, numLanguages);

    available[english] = true;
    available[japanese] = japaneseInstalled;
    setLanguage (chooseLanguage (uiLanguage, japaneseInstalled));
}

const juce::String& TxtLoader::getString (unsigned int index) const
{
    const auto* text = stringAt (entries, numEntries, index);
    return text != nullptr ? *text : emptyText;
}

void TxtLoader::setLanguage (int index)
{
    // Only a row of the language table can become current.
    if (index == currentLanguage || index < 0 || index >= numLanguages)
        return;

    currentLanguage = index;
    const auto& row = languageTable[index];
    loadSection (asChars (row.document), *row.length, Section::entries, entries, numEntries);
    ++entryLoadCount;
}

juce::StringArray TxtLoader::readEntries (int language)
{
    if (language < 0 || language >= numLanguages)
        return {};

    juce::String read[numEntries];
    const auto& row = languageTable[language];
    loadSection (asChars (row.document), *row.length, Section::entries, read, numEntries);
    return juce::StringArray (read, numEntries);
}

bool TxtLoader::isLanguageAvailable (int index) const { return index >= 0 && index < numLanguages && available[index]; }

const juce::String& TxtLoader::getLanguageName (unsigned int index) const
{
    const auto* name = stringAt (languageNames, numLanguages, index);
    return name != nullptr ? *name : emptyText;
}

const juce::String& TxtLoader::getFontName (unsigned int index) const
{
    const auto* name = stringAt (fontNames, numLanguages, index);
    return name != nullptr ? *name : emptyText;
}

const juce::String& TxtLoader::getCurrentFontName() const
{
    return currentLanguage < 0 ? emptyText : getFontName (static_cast<unsigned int> (currentLanguage));
}

int TxtLoader::chooseLanguage (uint16_t uiLanguage, bool japaneseInstalled)
{
    const bool offered[numLanguages] = { true, japaneseInstalled };
    const auto primaryLanguage = uiLanguage & 0xff;

    for (int index = 0; index < numLanguages; ++index)
        if ((languageTable[index].identifier & 0xff) == primaryLanguage)
            return offered[index] ? index : english;

    return english;
}

int TxtLoader::loadSection (const char* document, size_t length, Section wanted, juce::String* target, int limit)
{
    if (document == nullptr)
        return 0;

    const auto* nul = static_cast<const char*> (std::memchr (document, 0, length));
    const auto* end = nul != nullptr ? nul : document + length;

    ByteFinder crFinder ('\r', end);
    ByteFinder lfFinder ('\n', end);
    bool inSection = false; // lines before the first marker belong to no section
    auto current = Section::entries;
    int count = 0;

    for (const auto* cursor = document; cursor < end;)
    {
        const auto* cr = crFinder.findFrom (cursor);
        const auto* lf = lfFinder.findFrom (cursor);
        const char* lineEnd = end;
        const char* next = end;

        if (cr != nullptr && lf != nullptr)
        {
            // Written for CR LF pairs: the line stops before the byte that
            // precedes the later of the two.
            const auto* later = std::max (cr, lf);
            lineEnd = later - 1;
            next = later + 1;
        }
        else if (cr != nullptr || lf != nullptr)
        {
            lineEnd = cr != nullptr ? cr : lf;
            next = lineEnd + 1;
        }

        const std::string_view line (cursor, std::min (static_cast<size_t> (lineEnd - cursor), maxLineLength));
        cursor = next;

        if (isSkippedLine (line))
            continue;

        if (line[0] == ':')
        {
            if (contains (line, "EOF"))
                break;

            inSection = true;

            if (contains (line, "FONT_WIN"))
                current = Section::fonts;
            else if (contains (line, "LANG"))
                current = Section::languageNames;
            else if (contains (line, "STR"))
                current = Section::entries;
            else
                inSection = false;

            continue;
        }

        if (inSection && current == wanted && count < limit)
            target[count++] = stringFromUtf8 (unquote (line.data(), line.size()));
    }

    return count;
}

std::string TxtLoader::unquote (const char* line, size_t length)
{
    std::string text;

    if (line == nullptr || length == 0)
        return text;

    const auto* end = line + length;
    const auto* quote = static_cast<const char*> (std::memchr (line, '"', length));

    // A line without a double quote is an entry with empty text; it still
    // takes its place in the numbering.
    if (quote == nullptr)
        return text;

    for (const auto* p = quote + 1; p < end && *p != '"';)
    {
        if (*p == '\\' && p + 1 < end)
        {
            if (const auto resolved = resolveEscape (p[1]))
            {
                text += *resolved;
                p += 2;
                continue;
            }
        }

        text += *p++;
    }

    return text;
}
