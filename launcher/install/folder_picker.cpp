/*
 * Runs the Windows folder dialog and turns the user's choice into a file-system path. pickFolder
 * creates the COM dialog, sets its options and the title that folderDialogTitle picks for the
 * purpose, shows it and unpacks the selected item. Two small guards release the COM objects and
 * the path text on each way out, early returns included.
 */
#include "launcher/install/folder_picker.h"

#include "launcher/base/require.h"

#include <shobjidl.h>

namespace launcher {
namespace {

template <class T>
struct Com {
    T* p = nullptr;
    ~Com() {
        if (p) p->Release();
    }
};

// The shell allocates the path as COM task memory, so it must go back through CoTaskMemFree, which
// accepts null.
struct CoTaskText {
    PWSTR p = nullptr;
    ~CoTaskText() { CoTaskMemFree(p); }
};

}  // namespace

TextView folderDialogTitle(FolderPurpose purpose) {
    switch (purpose) {
        case FolderPurpose::HdImport: return u"HD 1.0.12, 1.0.13 oder 1.0.20 mit HDAssets wählen";
        case FolderPurpose::ModFolder: return u"Entpackten Mod-Ordner mit Spielstruktur wählen";
        case FolderPurpose::Source: break;
    }
    return u"Spielordner mit Original oder Originalsicherung wählen";
}

std::optional<Text> pickFolder(HWND owner, FolderPurpose purpose) {
    Com<IFileOpenDialog> dialog;
    // This needs COM initialised on the calling thread.
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog.p))))
        fail(u"Bitte den Ordnerpfad direkt eingeben.");
    // A folder that exists on the file system; the process's current folder stays put.
    dialog.p->SetOptions(FOS_NOCHANGEDIR | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    const std::wstring title = wide(folderDialogTitle(purpose));
    dialog.p->SetTitle(title.c_str());
    if (dialog.p->Show(owner) != S_OK) return std::nullopt;  // cancelled (or closed)
    Com<IShellItem> item;
    if (FAILED(dialog.p->GetResult(&item.p))) return std::nullopt;
    CoTaskText path;
    if (FAILED(item.p->GetDisplayName(SIGDN_FILESYSPATH, &path.p)) || !path.p) return std::nullopt;
    return fromWide(path.p);
}

}  // namespace launcher
