// Builds without X11: the editor is opened without a window of the host's only.
#include "tests/support/host_windows.h"

std::unique_ptr<HostWindows> HostWindows::connect() {
    return nullptr;
}
