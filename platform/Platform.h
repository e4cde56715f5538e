#pragma once

// What the program needs of the operating system, one concern per header:
// each Xyz.h has its two implementations beside it, XyzPosix.cpp and
// XyzWindows.cpp. This header brings them all in for callers that want them
// together. Nothing outside platform/ includes an operating-system header.

#include "platform/Console.h"
#include "platform/Display.h"
#include "platform/Files.h"
#include "platform/Firewall.h"
#include "platform/InstanceMessage.h"
#include "platform/Interfaces.h"
#include "platform/Interrupts.h"
#include "platform/Ipv4.h"
#include "platform/Language.h"
#include "platform/MessageLoop.h"
#include "platform/Neighbours.h"
#include "platform/PrecisePause.h"
#include "platform/ProcessFigures.h"
#include "platform/RunOwner.h"
#include "platform/SingleInstance.h"
#include "platform/SocketPoller.h"
#include "platform/Sockets.h"
#include "platform/Text.h"
#include "platform/Typefaces.h"
#include "platform/UserFiles.h"
#include "platform/WakeLead.h"
