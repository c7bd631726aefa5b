// Finding the display adapter among a Linux system's PCI device folders:
// the platform names the adapter it locks by it, the Linux bring-up opens
// it (hw/linux_bringup_posix.cpp, where it is defined).
#pragma once

#include <string>

namespace vrx {

// The adapter's folder under `pci_root`: the one $VRXVBIOS_PCI names, else
// the first display-class device in name order. Empty when there is none.
std::string FindDisplayDevice(const std::string& pci_root);

}  // namespace vrx
