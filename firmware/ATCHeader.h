#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One entry of an encrypted archive, as its header describes it.
struct ATCEntry
{
    std::string name; // from the entry's "Fn_" line
    std::string uName; // from the matching "U_" line, or empty
    int64_t size = 0; // -1 when the field holds no number
    int32_t attributes = 0; // -1 when the field holds no number
    int64_t stamp1 = 0; // seconds since 1 January 1970
    int64_t stamp2 = 0;
};

// The decrypted header text of an archive, read as its list of entries. Pure
// text to records: no stream, no key, nothing kept between calls.
class ATCHeader
{
public:
    // The entries of the header text, in their order. False when the text has
    // no lines, a line longer than the format allows, or a malformed "Fn_"
    // line; entries then holds what was read before the fault.
    static bool parse (const std::string& text, std::vector<ATCEntry>& entries);

    // The longest line the format's own reader takes, without its newline.
    static constexpr int maxLineLength = 2047;
};
