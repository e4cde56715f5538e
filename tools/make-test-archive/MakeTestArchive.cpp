// Writes a test archive (or a test firmware image) with libmcrypt and zlib,
// independently of the program's own decoder.

#include "tests/support/TestArchiveWriter.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace
{
// Printed to stdout for --help or -h, and to stderr together with any usage mistake.
const char usage[] = "Usage:\n"
                     "  make-test-archive OUT.atc ENTRY_NAME INPUT_FILE [options]\n"
                     "      Writes an encrypted archive with one entry ENTRY_NAME holding INPUT_FILE.\n"
                     "  make-test-archive --image OUT.upd SIZE [--seed N]\n"
                     "      Writes a deterministic firmware image of SIZE bytes that begins with\n"
                     "      \"ZRV417KLV\" and compresses to about 30 %.\n"
                     "\n"
                     "Archive options:\n"
                     "  --password TEXT   password (default: the program's fixed one)\n"
                     "  --version V       format version, decimal or 0x-hex (default 0x69;\n"
                     "                    0x67 and below: older format; 0x6A to 0xC7 are refused by the reader)\n"
                     "  --appended        put the archive behind 1000 other bytes, followed by its length\n"
                     "  --broken          write the token of an archive marked as broken\n"
                     "  --damage          damage the compressed data's checksum\n"
                     "  --size TEXT       write TEXT as the entry's size field (\"x\" gives a size of -1)\n"
                     "  --add NAME FILE   add a further entry NAME holding FILE (repeatable)\n"
                     "  --help            show this text\n";

// Base 0 lets strtoll take decimal, 0x-hex or leading-zero octal; the result is true only when at
// least one character was read and nothing follows it, so "" and "12x" both fail.
bool parseInteger (const char* text, long long& value)
{
    char* end = nullptr;
    value = std::strtoll (text, &end, 0);
    return end != text && *end == '\0';
}

// argv[2] is the output path and argv[3] the size. Returns 2 for a usage mistake, 1 when the file
// cannot be written, and 0 otherwise.
int writeImage (int argc, char** argv)
{
    long long size = 0, seed = 1;
    if (argc < 4 || ! parseInteger (argv[3], size) || size < 0)
    {
        std::cerr << usage;
        return 2;
    }
    // The seed is read only when exactly two arguments follow the size and the first of them is
    // --seed; in every other case it stays 1.
    if (argc == 6 && std::strcmp (argv[4], "--seed") == 0 && ! parseInteger (argv[5], seed))
    {
        std::cerr << usage;
        return 2;
    }

    // The seed is cast to uint32_t, so only its low 32 bits count: 4294967297 acts as 1.
    if (! testarchive::writeFile (argv[2], testarchive::makeImage ((size_t) size, (uint32_t) seed)))
    {
        std::cerr << "make-test-archive: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}

// argv[1] is the output path, argv[2] the entry name and argv[3] its input file; options start at
// index 4.
int writeArchive (int argc, char** argv)
{
    if (argc < 4)
    {
        std::cerr << usage;
        return 2;
    }

    testarchive::Options options;
    testarchive::Entry entry;
    entry.name = argv[2];
    if (! testarchive::readFile (argv[3], entry.content))
    {
        std::cerr << "make-test-archive: cannot read " << argv[3] << "\n";
        return 1;
    }

    std::vector<testarchive::Entry> further;
    bool damage = false;
    // Each option moves i past the values it takes. An option whose value is missing or cannot be
    // parsed drops to the final else and ends the run with 2.
    for (int i = 4; i < argc; ++i)
    {
        std::string option = argv[i];
        bool hasValue = i + 1 < argc;
        long long value = 0;

        if (option == "--password" && hasValue)
            options.password = argv[++i];
        else if (option == "--version" && hasValue && parseInteger (argv[i + 1], value))
            options.version = (int32_t) value, ++i;
        else if (option == "--size" && hasValue)
            entry.sizeField = argv[++i];
        else if (option == "--add" && i + 2 < argc)
        {
            testarchive::Entry next;
            next.name = argv[i + 1];
            if (! testarchive::readFile (argv[i + 2], next.content))
            {
                std::cerr << "make-test-archive: cannot read " << argv[i + 2] << "\n";
                return 1;
            }
            further.push_back (next);
            i += 2;
        }
        else if (option == "--appended")
            options.appended = true, options.prefix.assign (1000, 0x5A);
        else if (option == "--broken")
            options.brokenToken = true;
        else if (option == "--damage")
            damage = true;
        else
        {
            std::cerr << "make-test-archive: unknown or incomplete option " << option << "\n" << usage;
            return 2;
        }
    }

    // The main entry comes first, followed by the --add entries in command-line order.
    options.entries.push_back (entry);
    options.entries.insert (options.entries.end(), further.begin(), further.end());

    if (damage)
    {
        testarchive::Bytes contents;
        for (const auto& e : options.entries)
            contents.insert (contents.end(), e.content.begin(), e.content.end());
        // The damaged position is the last byte of testarchive::compress applied to all entry
        // contents joined in entry order; contents that compress to 120 bytes give index 119.
        options.damageCompressed.push_back (testarchive::compress (contents).size() - 1);
    }
    if (! testarchive::writeFile (argv[1], testarchive::writeArchive (options)))
    {
        std::cerr << "make-test-archive: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // Without arguments the usage text goes to stdout and the exit code is 2; --help or -h gives
    // 0.
    if (argc < 2 || std::strcmp (argv[1], "--help") == 0 || std::strcmp (argv[1], "-h") == 0)
    {
        std::cout << usage;
        return argc < 2 ? 2 : 0;
    }

    if (std::strcmp (argv[1], "--image") == 0)
        return writeImage (argc, argv);

    return writeArchive (argc, argv);
}
