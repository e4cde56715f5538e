#pragma once

// The locale environment of a test, made by the test itself: the variables
// that choose the language, a private locale folder for LOCPATH, and a view of
// the system without the locales this machine happens to have installed.
// The C library searches the system's locale folder after any LOCPATH, so a
// private folder alone cannot stand for "nothing installed".

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sched.h>
#include <sys/mount.h>

namespace localeenv
{
// Sets environment variables (nullptr unsets one) while it lives, then puts
// back what was there before, on every way out of the test.
class ScopedVariables
{
public:
    ScopedVariables() = default;

    ScopedVariables (std::initializer_list<std::pair<const char*, const char*>> values)
    {
        for (const auto& [name, value] : values)
            set (name, value);
    }

    ~ScopedVariables()
    {
        // Backwards, so that a variable set twice ends as it began.
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
            apply (it->first.c_str(), it->second ? it->second->c_str() : nullptr);
    }

    void set (const char* name, const char* value)
    {
        const auto* old = std::getenv (name);
        saved.emplace_back (name, old != nullptr ? std::optional<std::string> (old) : std::nullopt);
        apply (name, value);
    }

private:
    static void apply (const char* name, const char* value)
    {
        value != nullptr ? (void) ::setenv (name, value, 1) : (void) ::unsetenv (name);
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved;

    JUCE_DECLARE_NON_COPYABLE (ScopedVariables)
};

// Compiles the ja_JP locale source in UTF-8: a path makes a locale folder
// there, a bare name goes into the system's locale archive. localedef may warn
// about the source's data and still build the folder.
inline bool generateJapaneseLocale (const juce::String& target)
{
    const auto command = "localedef -i ja_JP -f UTF-8 " + target.quoted ('\'') + " >/dev/null 2>&1";
    return std::system (command.toRawUTF8()) == 0
           || (juce::File::isAbsolutePath (target) && juce::File (target).isDirectory());
}

// A new, empty locale folder that LOCPATH names while the object lives.
class ScopedLocaleFolder
{
public:
    ScopedLocaleFolder() { variables.set ("LOCPATH", folder.getFullPathName().toRawUTF8()); }
    ~ScopedLocaleFolder() { folder.deleteRecursively(); }

    const juce::File folder { makeFolder() };

private:
    static juce::File makeFolder()
    {
        auto made = juce::File::createTempFile ("locales");
        made.createDirectory();
        return made;
    }

    ScopedVariables variables;

    JUCE_DECLARE_NON_COPYABLE (ScopedLocaleFolder)
};

// Where the C library finds the installed locales: the locale archive and
// the compiled locale folders. It looks here even when LOCPATH names another
// folder.
constexpr const char* systemLocaleFolder = "/usr/lib/locale";

// Mounts an empty, writable folder over the system's locale folder, in a mount
// namespace of this process's own: afterwards no locale is installed but the
// C library's built-in ones and what the caller generates there. This changes
// the process for good: call it in a child, such as a death test's.
inline bool hideInstalledLocales()
{
    return juce::File (systemLocaleFolder).isDirectory() && ::unshare (CLONE_NEWNS) == 0
           && ::mount ("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
           && ::mount ("none", systemLocaleFolder, "tmpfs", 0, "mode=0755") == 0;
}
} // namespace localeenv
