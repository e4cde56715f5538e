// GoogleTest entry for tests that open network sockets: every run happens in
// a private network namespace (see PrivateNetwork.h). Listing the tests opens
// nothing, so it works anywhere.

#include "PrivateNetwork.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <cstring>

int main (int argc, char** argv)
{
    bool listingOnly = false;

    for (int i = 1; i < argc; ++i)
        listingOnly = listingOnly || std::strcmp (argv[i], "--gtest_list_tests") == 0;

    if (! listingOnly)
        netns::enterPrivateNetwork();

    platform::ignoreBrokenPipe();
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
