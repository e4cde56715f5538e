// Measures the archive unlock against a bulk pipeline of independent
// libraries, in one run, and prints one "name: value" per line:
//   cipher_vs_libmcrypt       our Rijndael-256 CBC decryption / libmcrypt's
//   unlock_mb_s               archive -> update file, plain MB/s
//   unlock_vs_bulk_reference  ours / libmcrypt + zlib uncompress on whole buffers
//   peak_rss_growth_mib       peak RSS growth while unlocking, in a fresh process
//   peak_rss_over_image_mib   that growth beyond the image size itself

#include "firmware/CRijndael.h"
#include "firmware/UpdateFileLocator.h"
#include "firmware/UpdateFiles.h"
#include "tests/support/TestArchiveWriter.h"

#include <mcrypt.h>
#include <zlib.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iostream>

namespace
{
// Size of the test image in bytes (64 MiB); it sizes the uncompress buffer and is the byte count
// in every unlock MB/s figure.
constexpr size_t imageSize = 64u << 20;
constexpr int repetitions = 3;
// With this option and a path as its two arguments, main does nothing but one unlock and print its
// memory growth.
const char childOption[] = "--measure-unlock";

// Processor time of this process (user and system), best of a few runs: on
// a shared machine wall time says more about the neighbours than about us.
double processSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec / 1e9;
}

// best starts above any real time, so the first run always replaces it; work runs repetitions
// times, so side effects such as written files happen each time.
double secondsOf (const std::function<void()>& work)
{
    auto best = 1e30;
    for (int i = 0; i < repetitions; ++i)
    {
        auto start = processSeconds();
        work();
        best = std::min (best, processSeconds() - start);
    }
    return best;
}

// Decimal megabytes: 64 MiB (67,108,864 bytes) in 0.5 s gives about 134.2.
double megabytesPerSecond (size_t bytes, double seconds) { return (double) bytes / 1e6 / seconds; }

// The password bytes fill the front of a zeroed 32-byte key, so the password must be at most 32
// bytes.
testarchive::Bytes key()
{
    testarchive::Bytes k (32, 0);
    std::memcpy (k.data(), testarchive::programPassword.data(), testarchive::programPassword.size());
    return k;
}

//==============================================================================
// Rijndael-256 CBC decryption of 16 MiB, chained the way the unlocker does.
double cipherRatio()
{
    // A fixed, varying pattern; since each run decrypts in place, later runs work on the previous
    // run's output, which costs the same per block.
    testarchive::Bytes data (16u << 20);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (uint8_t) (i * 2654435761u >> 13);
    auto k = key();
    testarchive::Bytes iv (32, 7);

    auto ours = secondsOf (
        [&]
        {
            CRijndael cipher;
            cipher.SetKey (reinterpret_cast<const char*> (k.data()), 32, 32);
            char chain[32], kept[32];
            std::memcpy (chain, iv.data(), 32);
            auto* block = reinterpret_cast<char*> (data.data());
            for (size_t offset = 0; offset < data.size(); offset += 32, block += 32)
            {
                // The ciphertext is kept before the in-place decryption overwrites it, because it
                // is the chaining value for the next block.
                std::memcpy (kept, block, 32);
                cipher.DecryptBlock (block, block);
                for (int i = 0; i < 32; ++i)
                    block[i] ^= chain[i];
                std::memcpy (chain, kept, 32);
            }
        });

    auto theirs = secondsOf (
        [&]
        {
            MCRYPT td =
                mcrypt_module_open (const_cast<char*> ("rijndael-256"), nullptr, const_cast<char*> ("cbc"), nullptr);
            // Fresh copies each run, so the shared key and iv are never handed to libmcrypt as
            // writable buffers.
            auto keyCopy = k;
            auto ivCopy = iv;
            mcrypt_generic_init (td, keyCopy.data(), 32, ivCopy.data());
            mdecrypt_generic (td, data.data(), (int) data.size());
            mcrypt_generic_deinit (td);
            mcrypt_module_close (td);
        });

    std::cout << "cipher_ours_mb_s: " << megabytesPerSecond (data.size(), ours) << "\n";
    std::cout << "cipher_libmcrypt_mb_s: " << megabytesPerSecond (data.size(), theirs) << "\n";
    // Above 1 means ours is faster: 0.2 s for libmcrypt and 0.1 s for ours gives 2.0.
    return theirs / ours;
}

//==============================================================================
// The same archive unlocked on whole buffers: read it, decrypt the data part
// with libmcrypt, inflate it with zlib's uncompress, write the update file.
void bulkUnlock (const std::string& archivePath, const std::string& updatePath)
{
    testarchive::Bytes archive;
    testarchive::readFile (archivePath, archive);

    int32_t headerLength;
    // The header length sits at byte 28; the data's IV follows the 64 leading bytes and the header
    // rounded up to 32: a length of 100 gives 64 + 128 = 192, with data from byte 224.
    std::memcpy (&headerLength, archive.data() + 28, 4);
    auto dataIvOffset = 64 + ((size_t) headerLength + 31) / 32 * 32;
    testarchive::Bytes iv (archive.begin() + (long) dataIvOffset, archive.begin() + (long) dataIvOffset + 32);
    testarchive::Bytes data (archive.begin() + (long) dataIvOffset + 32, archive.end());

    auto k = key();
    MCRYPT td = mcrypt_module_open (const_cast<char*> ("rijndael-256"), nullptr, const_cast<char*> ("cbc"), nullptr);
    mcrypt_generic_init (td, k.data(), 32, iv.data());
    mdecrypt_generic (td, data.data(), (int) data.size());
    mcrypt_generic_deinit (td);
    mcrypt_module_close (td);
    // The last decrypted byte is the count of padding bytes to drop, e.g. 5 drops five.
    data.resize (data.size() - data.back());

    testarchive::Bytes image (imageSize);
    // uncompress needs the full output capacity up front and returns the produced length here; the
    // file is written even on failure, and main's content check then reports it.
    uLongf length = (uLongf) image.size();
    if (uncompress (image.data(), &length, data.data(), (uLong) data.size()) != Z_OK || length != imageSize)
        std::cerr << "bulk reference: uncompress failed\n";
    testarchive::writeFile (updatePath, image);
}

//==============================================================================
// Peak memory is measured in a fresh process, so that the benchmark's own
// buffers do not count.
int64_t statusKib (const char* field)
{
    // Lines look like "VmHWM:   1234 kB"; stoll skips the blanks and stops at the unit. Returns -1
    // when the field is absent.
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind (field, 0) == 0)
            return std::stoll (line.substr (std::strlen (field)));
    return -1;
}

int measureUnlockInThisProcess (const char* executablePath)
{
    const UpdateFiles files { juce::File (executablePath) };
    auto before = statusKib ("VmRSS:");
    auto result = checkUpdateFile (files);
    // The high-water mark covers the whole process, which is why this runs in a fresh child that
    // has allocated little before.
    auto peak = statusKib ("VmHWM:");
    // The single stdout line the parent parses; -1 stands for a failed unlock.
    std::cout << (result == ArchiveError::none ? (peak - before) : -1) << "\n";
    return result == ArchiveError::none ? 0 : 1;
}

double peakRssGrowthMib (const juce::File& executable)
{
    juce::ChildProcess child;
    // Reruns this executable in child mode; the child's KiB figure becomes MiB by dividing by
    // 1024, and a failed start yields -1.
    juce::StringArray command { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                childOption, executable.getFullPathName() };
    if (! child.start (command, juce::ChildProcess::wantStdOut))
        return -1;
    auto output = child.readAllProcessOutput();
    return output.getLargeIntValue() / 1024.0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 3 && std::strcmp (argv[1], childOption) == 0)
        return measureUnlockInThisProcess (argv[2]);

    auto folder = juce::File::createTempFile ("bench-unlock");
    folder.createDirectory();
    // No file of this name is created; the archive and the update file share its folder and stem.
    auto executable = folder.getChildFile ("Bench.exe");
    auto archivePath = folder.getChildFile ("Bench.atc").getFullPathName().toStdString();
    auto updateFile = folder.getChildFile ("Bench.upd");
    auto referencePath = folder.getChildFile ("Reference.upd").getFullPathName().toStdString();

    testarchive::Options options;
    testarchive::Entry entry;
    entry.name = "Bench.upd";
    entry.content = testarchive::makeImage (imageSize);
    options.entries = { entry };
    auto archive = testarchive::writeArchive (options);
    testarchive::writeFile (archivePath, archive);
    std::cout << "image_mib: " << imageSize / (1024.0 * 1024.0) << "\n";
    std::cout << "compressed_percent: " << 100.0 * (double) archive.size() / (double) imageSize << "\n";

    auto cipher = cipherRatio();

    auto unlockResult = ArchiveError::none;
    const UpdateFiles files { executable };
    // Only the last run's result is kept, and each run rewrites Bench.upd.
    auto ours = secondsOf ([&] { unlockResult = checkUpdateFile (files); });
    auto bulk = secondsOf ([&] { bulkUnlock (archivePath, referencePath); });

    testarchive::Bytes unlocked, reference;
    testarchive::readFile (updateFile.getFullPathName().toStdString(), unlocked);
    testarchive::readFile (referencePath, reference);
    // Both outputs must match the original image before any figure is printed; otherwise the
    // folder is removed and the exit code is 1.
    if (unlockResult != ArchiveError::none || unlocked != entry.content || reference != entry.content)
    {
        std::cerr << "bench-unlock: the unlocked image is wrong (result " << (int) unlockResult << ")\n";
        folder.deleteRecursively();
        return 1;
    }

    // Taken before the folder is deleted, because the child unlocks the same archive.
    auto growth = peakRssGrowthMib (executable);
    folder.deleteRecursively();

    std::cout << "unlock_cpu_seconds: " << ours << "\n";
    std::cout << "bulk_reference_mb_s: " << megabytesPerSecond (imageSize, bulk) << "\n";
    std::cout << "cipher_vs_libmcrypt: " << cipher << "\n";
    std::cout << "unlock_mb_s: " << megabytesPerSecond (imageSize, ours) << "\n";
    // Above 1 means ours beats the whole-buffer pipeline.
    std::cout << "unlock_vs_bulk_reference: " << bulk / ours << "\n";
    std::cout << "peak_rss_growth_mib: " << growth << "\n";
    // Growth beyond holding one image: 70 MiB of growth gives 6.
    std::cout << "peak_rss_over_image_mib: " << growth - (double) imageSize / (1024.0 * 1024.0) << "\n";
    return 0;
}
