/*
 * Checks platform::isProcessRunning and platform::isOwnFolder. isProcessRunning gets this
 * process's identity, an ended child's identity, and malformed text. isOwnFolder gets a folder, a
 * link to it, a file, a folder of another owner, and a missing path. The cases show that an
 * identity starts with a process id and a space, and that it names only the process started at one
 * moment. isProcessRunning says "gone" only when that is certain: text it cannot read still counts
 * as running.
 */
#include "platform/Platform.h"
#include "tests/support/EndedProcess.h"

#include <gtest/gtest.h>

#include <unistd.h>

TEST (RunOwner, AProcessCountsAsGoneOnlyWhenThatIsCertain)
{
    const auto own = platform::currentProcessIdentity();
    const auto ended = endedprocess::identity();
    ASSERT_TRUE (ended.isNotEmpty());
    ASSERT_NE (ended, own);
    // Keeps only the id, so that a different second field gives the same pid with another start.
    const auto ownPid = own.upToFirstOccurrenceOf (" ", false, false);

    struct Case
    {
        const char* name;
        juce::String identity;
        bool running;
    };
    // Each unreadable or impossible identity is expected to count as running; only a definite
    // mismatch or an ended process counts as gone.
    const Case cases[] = {
        { "this process", own, true },
        { "this process, with a line end", own + "\n", true },
        { "a child that has ended", ended, false },
        { "this id, started at another moment", ownPid + " 1", false },
        { "no identity at all", "", true },
        { "words", "not a process", true },
        { "a negative id", "-1 5", true },
        { "an id beyond any", "99999999999 5", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (platform::isProcessRunning (c.identity), c.running);
    }
}

TEST (RunOwner, OwnFoldersAreRealFoldersOfThisUser)
{
    const auto folder = juce::File::createTempFile ("run-owner");
    ASSERT_TRUE (folder.createDirectory());
    const auto link = folder.getSiblingFile (folder.getFileName() + "-link");
    ASSERT_TRUE (folder.createSymbolicLink (link, true));
    const auto file = folder.getChildFile ("file");
    ASSERT_TRUE (file.replaceWithText ("x"));
    const auto others = folder.getChildFile ("others");
    ASSERT_TRUE (others.createDirectory());
    // Handing the folder to another uid and gid needs privilege, so the test stops here when it
    // lacks it.
    ASSERT_EQ (chown (others.getFullPathName().toRawUTF8(), 65534, 65534), 0);

    EXPECT_TRUE (platform::isOwnFolder (folder));
    EXPECT_FALSE (platform::isOwnFolder (link)) << "a link to a folder";
    EXPECT_FALSE (platform::isOwnFolder (file));
    EXPECT_FALSE (platform::isOwnFolder (others)) << "another user's";
    EXPECT_FALSE (platform::isOwnFolder (folder.getChildFile ("missing")));

    // The link sits beside the folder, not in it, so deleteRecursively would not remove it.
    link.deleteFile();
    folder.deleteRecursively();
}
