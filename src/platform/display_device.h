// Finding the display adapter among a Linux system's PCI device folders:
// the platform names the adapter it locks by it, the Linux bring-up opens
// it (display_device_posix.cpp).
#pragma once

#include <string>

namespace vrx {

// The adapter's folder under `pci_root`: the one $VRXVBIOS_PCI names, else
// the first display-class device in name order. Empty when there is none.
std::string FindDisplayDevice(const std::string& pci_root);

// Why FindDisplayDevice found none: the address $VRXVBIOS_PCI gives, when it
// names none, and the display devices that are there to choose from.
std::string NoDisplayDeviceText(const std::string& pci_root);

}  // namespace vrx
