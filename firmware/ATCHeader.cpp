#include "firmware/ATCHeader.h"

#include <cstring>
#include <limits>

namespace
{

bool isBlank (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A decimal integer as a stream extraction reads it: leading blanks skipped,
// an optional sign, then digits up to the first other byte. -1 when there is
// no number or it lies outside [minimum, maximum].
int64_t parseField (const std::string& field, int64_t minimum, int64_t maximum)
{
    size_t i = 0;
    while (i < field.size() && isBlank (field[i]))
        ++i;

    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-'))
        negative = field[i++] == '-';

    if (i == field.size() || field[i] < '0' || field[i] > '9')
        return -1;

    // Accumulated as a negative number, whose range reaches one further.
    int64_t value = 0;
    const auto lowest = std::numeric_limits<int64_t>::min();
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i)
    {
        int digit = field[i] - '0';
        if (value < (lowest + digit) / 10)
            return -1;
        value = value * 10 - digit;
    }

    if (! negative)
    {
        if (value == lowest)
            return -1;
        value = -value;
    }
    return value < minimum || value > maximum ? -1 : value;
}

int64_t parseInt64 (const std::string& field)
{
    return parseField (field, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
}

int32_t parseInt32 (const std::string& field)
{
    return (int32_t) parseField (field, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
}

// Days counted from 1 January of the year 1 (day 1) and milliseconds, to
// seconds since 1970. The archive's own reader works in 32 bits, so the sum
// wraps there before it is widened.
int64_t toUnixTime (int32_t date, int32_t time)
{
    const uint32_t epochOffset = 2006141056u; // 62135683200 modulo 2^32
    auto seconds = (uint32_t) date * 86400u - epochOffset + (uint32_t) (time / 1000);
    return (int64_t) (int32_t) seconds;
}

std::vector<std::string> splitAtTabs (const std::string& text)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;)
    {
        auto tab = text.find ('\t', start);
        fields.push_back (text.substr (start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

// The bytes after the line's first ':' up to the next TAB or the line's end;
// false if there is no ':'. rest receives what follows that TAB, if any.
bool nameAfterColon (const std::string& line, std::string& name, std::string* rest, bool& hasRest)
{
    auto colon = line.find (':');
    if (colon == std::string::npos)
        return false;

    auto tab = line.find ('\t', colon + 1);
    name = line.substr (colon + 1, tab == std::string::npos ? std::string::npos : tab - colon - 1);
    hasRest = tab != std::string::npos;
    if (rest != nullptr && hasRest)
        *rest = line.substr (tab + 1);
    return true;
}

// Splits the header text into lines of at most maxLineLength bytes, each cut
// at its first zero byte; a line of a lone CR is dropped. False if a line is
// too long.
bool splitHeaderLines (const std::string& text, std::vector<std::string>& lines)
{
    size_t start = 0;
    while (start < text.size())
    {
        auto newline = text.find ('\n', start);
        auto end = newline == std::string::npos ? text.size() : newline;
        if (end - start > (size_t) ATCHeader::maxLineLength)
            return false;

        auto line = text.substr (start, end - start);
        line.resize (std::strlen (line.c_str()));
        if (line != "\r")
            lines.push_back (std::move (line));

        start = newline == std::string::npos ? text.size() : newline + 1;
    }
    return true;
}

bool startsWith (const std::string& line, const char* prefix) { return line.rfind (prefix, 0) == 0; }

bool parseEntry (const std::string& fnLine, const std::string* uLine, ATCEntry& entry)
{
    std::string rest;
    bool hasRest = false;
    if (! nameAfterColon (fnLine, entry.name, &rest, hasRest) || ! hasRest)
        return false;

    if (uLine != nullptr)
    {
        bool ignored = false;
        if (! nameAfterColon (*uLine, entry.uName, nullptr, ignored))
            entry.uName.clear();
    }

    auto fields = splitAtTabs (rest);
    if (fields.size() != 3 && fields.size() != 6)
        return false;

    entry.size = parseInt64 (fields[0]);
    entry.attributes = parseInt32 (fields[1]);

    auto date1 = parseInt32 (fields[2]);
    auto time1 = fields.size() == 6 ? parseInt32 (fields[3]) : date1;
    auto date2 = fields.size() == 6 ? parseInt32 (fields[4]) : date1;
    auto time2 = fields.size() == 6 ? parseInt32 (fields[5]) : date1;
    entry.stamp1 = toUnixTime (date1, time1);
    entry.stamp2 = toUnixTime (date2, time2);
    return true;
}
} // namespace

bool ATCHeader::parse (const std::string& text, std::vector<ATCEntry>& entries)
{
    std::vector<std::string> lines;
    if (! splitHeaderLines (text, lines) || lines.empty())
        return false;

    std::vector<const std::string*> fnLines, uLines;
    for (const auto& line : lines)
    {
        if (startsWith (line, "Fn_"))
            fnLines.push_back (&line);
        else if (startsWith (line, "U_"))
            uLines.push_back (&line);
    }

    // The second names belong to the entries in order only when every entry
    // has one.
    const bool paired = fnLines.size() == uLines.size();
    for (size_t i = 0; i < fnLines.size(); ++i)
    {
        ATCEntry entry;
        if (! parseEntry (*fnLines[i], paired ? uLines[i] : nullptr, entry))
            return false;
        entries.push_back (std::move (entry));
    }
    return true;
}
