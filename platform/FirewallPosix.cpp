#include "platform/Firewall.h"

namespace platform
{
namespace firewall
{
// The firewalls of these systems (nftables, ufw, firewalld) offer no
// interface that an ordinary user may read: the answer is always unknown.
Reading read() { return {}; }

// The .deb's ufw application profile and firewalld service.
juce::StringArray allowCommands()
{
    return { "sudo ufw allow ZRV417KLV_UPDATE", "sudo firewall-cmd --add-service=zrv417klv-update" };
}
} // namespace firewall
} // namespace platform
