#pragma once

#include "net/WorkerThreadName.h"

namespace app
{
// Names the program, its single-instance lock, its window at construction
// and every worker thread. The program names its threads after itself, so
// this is the one text that the mixer link's threads carry too.
inline constexpr const char* applicationName = workerThreadName;
inline constexpr const char* applicationVersion = "1.0";
} // namespace app
