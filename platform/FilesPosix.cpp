#include "platform/Files.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace platform
{
bool canCreateFilesIn (const juce::File& folder)
{
    // The kernel's own check sees the access rights, access lists and
    // read-only mounts, without leaving anything behind.
    return folder.isDirectory() && access (folder.getFullPathName().toRawUTF8(), W_OK | X_OK) == 0;
}

namespace
{
// mkdtemp creates the folder with mode 0700 under a name nobody held.
juce::File makeFolderIn (const juce::File& base, const juce::String& namePrefix)
{
    auto path = base.getChildFile (namePrefix + "-XXXXXX").getFullPathName().toStdString();
    if (mkdtemp (path.data()) == nullptr)
        return {};

    return juce::File (juce::String::fromUTF8 (path.c_str()));
}
} // namespace

juce::File createPrivateFolder (const juce::String& namePrefix)
{
    const juce::File system ("/tmp");
    const auto configured = juce::String::fromUTF8 (std::getenv ("TMPDIR"));

    if (! juce::File::isAbsolutePath (configured))
        return makeFolderIn (system, namePrefix);

    // A TMPDIR that names no usable folder (removed, or left from another
    // machine) gives way to the system's own, as it does for most programs:
    // the folder is private wherever it lies.
    if (const auto made = makeFolderIn (juce::File (configured), namePrefix); made != juce::File())
        return made;

    return makeFolderIn (system, namePrefix);
}

} // namespace platform
