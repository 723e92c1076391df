#include "launcher/profiles/file_check.h"

#include "launcher/app/files.h"
#include "launcher/app/require.h"
#include "launcher/install/path_safety.h"
#include "launcher/profiles/profile.h"

#include <windows.h>

#include <algorithm>

namespace launcher {

void checkProfileFiles(const Profile& p) {
    const Text game = p.folder + u"\\Spiel";
    for (const FileCheckStep& step : fileCheckPlan(p)) {
        const Text path = game + u"\\" + step.file;
        switch (step.kind) {
            case FileCheckStep::Kind::Digest:
                requireSha256(path, step.digests.front());
                break;
            case FileCheckStep::Kind::OneOf: {
                const Text actual = fileSha256(path);
                const bool known = std::any_of(step.digests.begin(), step.digests.end(),
                                               [&](const Text& d) { return !d.empty() && d == actual; });
                require(known, step.message);
                break;
            }
            case FileCheckStep::Kind::SaveFolder: {
                checkSafePath(path);
                const DWORD a = GetFileAttributesW(wide(path).c_str());
                require(a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY), u"Spielstandordner fehlt.");
                break;
            }
        }
    }
}

}  // namespace launcher
