#include "app/RunObserver.h"

#include <atomic>

namespace
{
RunObserver nobody;

// Set by the application around the window's lifetime; read on the message
// thread whenever something is reported.
std::atomic<RunObserver*> installed { nullptr };
} // namespace

RunObserver& RunObserver::get()
{
    auto* observer = installed.load();
    return observer != nullptr ? *observer : nobody;
}

void RunObserver::install (RunObserver* observer) { installed = observer; }
