// Removal of a file that readers hold: deferred to the last of them, and
// carried out at once when nobody reads it.

#include "firmware/FileRemoval.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
class FileRemovalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (file.replaceWithText ("image"));
    }

    void TearDown() override { root.deleteRecursively(); }

    const juce::File root = juce::File::createTempFile ("removal");
    const juce::File folder = root.getChildFile ("private");
    const juce::File file = folder.getChildFile ("image.upd");
};
} // namespace

TEST_F (FileRemovalTest, NobodyReadingRemovesTheFileAndFolderAtOnce)
{
    EXPECT_TRUE (FileRemoval::remove (file, folder));
    EXPECT_FALSE (file.exists());
    EXPECT_FALSE (folder.exists());
}

TEST_F (FileRemovalTest, TheLastOfSeveralReadersRemovesWhatEveryRemoverAskedFor)
{
    auto first = std::make_unique<FileRemoval::Reading> (file);
    auto second = std::make_unique<FileRemoval::Reading> (file);

    // The transfer names the file alone, the run's end its folder too.
    EXPECT_FALSE (FileRemoval::remove (file));
    EXPECT_FALSE (FileRemoval::remove (file, folder));
    EXPECT_TRUE (file.existsAsFile());

    first.reset();
    EXPECT_TRUE (file.existsAsFile()) << "a reader still holds it";
    EXPECT_TRUE (FileRemoval::isBeingRead (file));

    second.reset();
    EXPECT_FALSE (file.exists());
    EXPECT_FALSE (folder.exists());
    EXPECT_FALSE (FileRemoval::isBeingRead (file));
}

TEST_F (FileRemovalTest, ReadersWithoutARemovalLeaveTheFileAlone)
{
    {
        const FileRemoval::Reading reading (file);
        const FileRemoval::Reading other (folder.getChildFile ("other.upd"));
    }

    EXPECT_TRUE (file.existsAsFile());
    // A removal after the readers have gone is at once again.
    EXPECT_TRUE (FileRemoval::remove (file));
    EXPECT_FALSE (file.exists());
    EXPECT_TRUE (folder.isDirectory());
}
