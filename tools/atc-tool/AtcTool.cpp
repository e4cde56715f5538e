// atc-tool: lists or extracts the entries of an encrypted firmware archive.

#include "tools/atc-tool/ArchiveExtractor.h"
#include "tools/common/ArchiveExitCodes.h"

#include "platform/Platform.h"

#include <iostream>

namespace
{
// printUsage appends the list of archive exit codes after the last line, which is why the text
// ends with a heading.
const char usage[] = "Usage:\n"
                     "  atc-tool list ARCHIVE [--password TEXT]\n"
                     "      One line per entry, tab-separated: index, name, size, attributes,\n"
                     "      both time stamps (ISO-8601, UTC) and the entry's second name.\n"
                     "  atc-tool extract ARCHIVE OUTDIR [--password TEXT] [--ignore-checksum]\n"
                     "      Writes every entry into OUTDIR under its name. Nothing is left in\n"
                     "      OUTDIR unless every entry came out whole and the data's checksum\n"
                     "      matched and the entries' sizes account for all of the data. Names\n"
                     "      that could lead outside OUTDIR, that Windows cannot create (CON,\n"
                     "      NUL, COM1..., a trailing dot or space) or that occur twice (in any\n"
                     "      case) are refused.\n"
                     "      --ignore-checksum: for recovering old files, an older-format archive\n"
                     "      (version 0x67 or below) is extracted past data errors and a checksum\n"
                     "      that does not match; damaged parts come out as zero bytes.\n"
                     "\n"
                     "The password defaults to the update program's own. list too reads the\n"
                     "archive to its end: one that is cut short or damaged is refused, with the\n"
                     "code that extract gives it, and nothing is listed.\n"
                     "\n"
                     "Exit status:\n"
                     "  0    success\n"
                     "  2    usage error\n"
                     "  13   extracted with --ignore-checksum although the checksum did not match\n"
                     "       (the files may be damaged)\n"
                     "The archive's verdict, with the same codes as mixer-update:\n";

// Beyond the archive's verdict: extracted with --ignore-checksum although the
// checksum did not match.
constexpr int unverified = 13;

void printUsage (std::ostream& stream) { stream << usage << archiveexit::describeCodes(); }

// Seconds since 1970 to "YYYY-MM-DDTHH:MM:SSZ", proleptic Gregorian.
std::string toIsoTime (int64_t stamp)
{
    // Rounds toward minus infinity, so secondOfDay always lies in 0 to 86399; stamp -1 gives day
    // -1 and second 86399, that is 1969-12-31T23:59:59Z.
    auto days = stamp >= 0 ? stamp / 86400 : -((-stamp + 86399) / 86400);
    auto secondOfDay = stamp - days * 86400;

    // Civil date from a day count (era-based, valid for any count).
    auto z = days + 719468;
    // 146097 is the number of days in 400 Gregorian years; subtracting 146096 first makes the
    // division floor for negative counts.
    auto era = (z >= 0 ? z : z - 146096) / 146097;
    auto dayOfEra = z - era * 146097;
    auto yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    auto dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months are counted from March: shiftedMonth 0 is March and 10 is January, which is why
    // January and February add one to the year.
    auto shiftedMonth = (5 * dayOfYear + 2) / 153;
    auto day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    auto month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    // Worked for stamp 0: z is 719468, era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306,
    // shiftedMonth 10, giving day 1, month 1 and year 369 + 1600 + 1 = 1970.
    auto year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    char text[160];
    std::snprintf (text, sizeof (text), "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ", (long long) year,
                   (long long) month, (long long) day, (long long) (secondOfDay / 3600),
                   (long long) (secondOfDay / 60 % 60), (long long) (secondOfDay % 60));
    return text;
}

int reportFailure (const ArchiveExtractor& extractor, int code)
{
    // Prints the message the extractor last recorded, including the note that extractAll leaves
    // when it succeeds without a verified checksum.
    std::cerr << "atc-tool: " << extractor.failure() << "\n";
    return code;
}

int list (const juce::File& archive, const FirmwareArchive::Password& password)
{
    ArchiveExtractor extractor (archive, password);
    auto result = extractor.open();
    if (result == ArchiveError::none)
        result = extractor.readToEnd();

    if (result != ArchiveError::none)
        return reportFailure (extractor, archiveexit::exitCodeFor (result));

    int index = 0;
    // Binds an Entry's two members in declaration order, record then name; index counts from 0 in
    // the archive's own entry order.
    for (const auto& [record, name] : extractor.getEntries())
        std::cout << index++ << '\t' << name.toStdString() << '\t' << record.size << '\t' << record.attributes << '\t'
                  << toIsoTime (record.stamp1) << '\t' << toIsoTime (record.stamp2) << '\t' << record.uName << '\n';
    return 0;
}

int extract (const juce::File& archive, const juce::File& folder, const FirmwareArchive::Password& password,
             bool ignoreChecksum)
{
    ArchiveExtractor extractor (archive, password);
    // Must come before open, which is when the archive takes up the permission to read past
    // damaged data.
    if (ignoreChecksum)
        extractor.ignoreChecksum();

    auto result = extractor.open();
    if (result == ArchiveError::none)
        result = extractor.extractAll (folder);

    if (result != ArchiveError::none)
        return reportFailure (extractor, archiveexit::exitCodeFor (result));

    // A success that kept unverified data still prints the extractor's message and exits with 13.
    return extractor.wasVerified() ? 0 : reportFailure (extractor, unverified);
}

juce::File argumentToFile (const juce::String& argument)
{
    // A relative argument is resolved against the working directory; JUCE treats an absolute one
    // as the path it names.
    return juce::File::getCurrentWorkingDirectory().getChildFile (argument);
}

// What is wrong with a command line that names no command the tool runs.
std::string usageMistake (const juce::StringArray& positional)
{
    if (positional.isEmpty())
        return "no command given";

    const auto command = positional[0].toStdString();
    // This is reached only when no command matched its argument count, so list or extract here had
    // too few or too many arguments.
    if (command == "list" || command == "extract")
        return "wrong number of arguments for " + command;

    return "unknown command " + command;
}
} // namespace

int main (int argc, char** argv)
{
    // Paths as text (a Japanese folder on Windows too); the password as the
    // bytes given, which is what the archive's key is made of.
    const auto text = platform::commandLineArguments (argc, argv);
    // Holds the converted text of the positional arguments, taken from text at i - 1 for argv[i].
    juce::StringArray positional;
    auto key = FirmwareArchive::fixedPassword();
    bool ignoreChecksum = false;

    for (int i = 1; i < argc; ++i)
    {
        // Options are matched on the raw bytes of argv and may stand before, between or after the
        // positional arguments.
        std::string argument = argv[i];
        if (argument == "--help" || argument == "-h")
        {
            // --help counts wherever it appears, even after positional arguments; an earlier
            // unknown option has already returned 2.
            printUsage (std::cout);
            return 0;
        }
        // --password as the last argument has no value and falls through to the
        // unknown-or-incomplete branch below.
        if (argument == "--password" && i + 1 < argc)
            key = FirmwareArchive::passwordFrom (argv[++i]);
        else if (argument == "--ignore-checksum")
            ignoreChecksum = true;
        else if (argument.rfind ("--", 0) == 0)
        {
            // Any other argument that starts with two dashes is refused here, so no positional
            // argument can begin with "--".
            std::cerr << "atc-tool: unknown or incomplete option " << argument << "\n";
            printUsage (std::cerr);
            return 2;
        }
        else
            positional.add (text[i - 1]);
    }

    if (positional.size() == 2 && positional[0] == "list")
        return list (argumentToFile (positional[1]), key);
    if (positional.size() == 3 && positional[0] == "extract")
        return extract (argumentToFile (positional[1]), argumentToFile (positional[2]), key, ignoreChecksum);

    std::cerr << "atc-tool: " << usageMistake (positional) << "\n";
    printUsage (std::cerr);
    return 2;
}
