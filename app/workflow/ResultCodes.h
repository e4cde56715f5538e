#pragma once

#include "net/NetResult.h"

// The window's numbering of how a work phase ended: 0 for success, -1 while
// the phase goes on, else n for the message In, Cn or Sn of the phase. The
// one place where net/'s results become these numbers.
namespace resultCodes
{
// The prepare phase's code when the update file cannot be unlocked or checked.
inline constexpr int updateFileUnusable = 4;

// The prepare phase's code for the interfaces found.
int prepareCodeFor (NetResult interfaces) noexcept;

// The connect phase's code for the session's wait for the mixer.
int connectCodeFor (NetResult waiting) noexcept;

// The send phase's code for the mixer's transfer; a transfer stopped on
// request counts as done, since the phase reports its cancel itself.
int sendCodeFor (NetResult transfer) noexcept;
} // namespace resultCodes
