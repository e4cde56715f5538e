#pragma once

// The name every thread of the mixer link carries: the program's own, so
// that a process listing shows whose threads they are.
inline constexpr const char* workerThreadName = "ZRV417KLV_UPDATE";
