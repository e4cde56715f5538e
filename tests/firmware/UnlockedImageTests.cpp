// The unlocked image: read whole once for every transfer, and removed by its
// owner even while a reader still has the file open (which Windows would not
// delete). Portable: runs on Linux and under Wine.

#include "firmware/FileRemoval.h"
#include "firmware/UnlockedImage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
juce::MemoryBlock bytesOfSize (size_t size)
{
    juce::MemoryBlock bytes (size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = (char) (i * 7 + i / 251);
    return bytes;
}

std::string byteString (const juce::MemoryBlock& bytes)
{
    const auto* first = static_cast<const char*> (bytes.getData());
    return std::string (first, first + bytes.getSize());
}
} // namespace

TEST (UnlockedImage, ReadGivesTheWholeFileOrNothing)
{
    struct Case
    {
        const char* name;
        int size; // -1: no file; -2: a folder in its place
        juce::int64 largest;
        bool expectBytes;
    };
    const Case cases[] = {
        { "a file", 5000, 1 << 20, true },
        { "an empty file", 0, 1 << 20, true },
        { "a file of the largest size allowed", 5000, 5000, true },
        { "a file a byte longer than allowed", 5001, 5000, false },
        { "no file", -1, 1 << 20, false },
        { "a folder of that name", -2, 1 << 20, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto image = UnlockedImage::inPrivateFolder ("zrv-read", "image.upd");
        ASSERT_NE (image, nullptr);
        const auto content = bytesOfSize ((size_t) juce::jmax (0, c.size));

        if (c.size >= 0)
        {
            // Writing no bytes would delete the file: an empty one is made.
            ASSERT_TRUE (c.size == 0 ? image->getFile().create().wasOk()
                                     : image->getFile().replaceWithData (content.getData(), content.getSize()));
        }
        else if (c.size == -2)
        {
            ASSERT_TRUE (image->getFile().createDirectory());
        }

        const auto read = image->read (c.largest);
        ASSERT_EQ (read != nullptr, c.expectBytes);
        // As byte strings: the framework's own comparison hands memcmp a null
        // pointer for an empty block.
        if (read != nullptr)
        {
            EXPECT_EQ (byteString (*read), byteString (content));
        }

        if (c.size == -2)
            image->getFile().deleteRecursively();
    }
}

TEST (UnlockedImage, AReaderThatStillHoldsTheFileRemovesItAsItLetsGo)
{
    auto image = UnlockedImage::inPrivateFolder ("zrv-held", "image.upd");
    ASSERT_NE (image, nullptr);
    const auto file = image->getFile();
    const auto folder = file.getParentDirectory();
    ASSERT_TRUE (file.replaceWithText ("ZRV417KLV"));

    // A reader stuck in a read: the file is open, and says so.
    auto reading = std::make_unique<FileRemoval::Reading> (file);
    auto stream = std::make_unique<juce::FileInputStream> (file);
    ASSERT_TRUE (stream->openedOk());

    image.reset();
    EXPECT_TRUE (file.existsAsFile()) << "removed under a reader";

    stream.reset();
    reading.reset();
    EXPECT_FALSE (file.exists());
    EXPECT_FALSE (folder.exists());
}
