/*
 * Opens both paths just long enough to read their volume serial number and file index, and
 * compares those.
 */
#include "launcher/base/file_identity.h"

#include "launcher/base/owned_handle.h"

#include <windows.h>

namespace launcher {
namespace {

bool identityOf(TextView path, BY_HANDLE_FILE_INFORMATION& info) {
    // Asking for attributes only, with full sharing, tolerates other open handles; the backup flag
    // lets folders open as well.
    OwnedHandle h(CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return h.ok() && GetFileInformationByHandle(h.get(), &info) != 0;
}

}  // namespace

bool sameFile(TextView a, TextView b) {
    BY_HANDLE_FILE_INFORMATION x{}, y{};
    // A path that cannot be opened matches nothing, not even itself.
    if (!identityOf(a, x) || !identityOf(b, y)) return false;
    return x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
           x.nFileIndexLow == y.nFileIndexLow;
}

}  // namespace launcher
