#include "platform/Display.h"

namespace platform
{
// A Windows desktop always has its display.
DisplayCheck checkDisplay() { return {}; }

} // namespace platform
