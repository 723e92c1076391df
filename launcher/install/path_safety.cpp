#include "launcher/install/path_safety.h"

#include "launcher/base/name_case.h"
#include "launcher/base/paths.h"
#include "launcher/base/require.h"
#include "launcher/profiles/file_seam.h"

#include <vector>

namespace launcher {
namespace {


// Components between separators; runs of separators count as one, as Win32 treats them.
std::vector<TextView> components(TextView p) {
    std::vector<TextView> out;
    std::size_t i = 0;
    while (i < p.size()) {
        while (i < p.size() && isPathSeparator(p[i])) ++i;
        std::size_t start = i;
        while (i < p.size() && !isPathSeparator(p[i])) ++i;
        if (i > start) out.push_back(p.substr(start, i - start));
    }
    return out;
}

void checkComponent(TextView c) {
    if (c.size() == 0) fail(u"Ungültiger Dateiname: ");
    const char16_t last = c.back();
    for (char16_t ch : c) {
        switch (ch) {
            case u'~': case u':': case u'<': case u'>': case u'|': case u'*': case u'"': case u'?':
                fail(u"Ungültiger Dateiname: " + Text(c));
            default: break;
        }
    }
    if (last == u' ' || last == u'.') fail(u"Ungültiger Dateiname: " + Text(c));
    for (char16_t ch : c)
        if (ch < 32) fail(u"Steuerzeichen im Dateinamen.");

    TextView stem = c.substr(0, c.find(u'.'));
    while (!stem.empty() && stem.back() == u' ') stem.remove_suffix(1);
    bool reserved = false;
    for (TextView device : {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"})
        if (sameNameIgnoringCase(stem, device)) reserved = true;
    if (stem.size() == 4 && (sameNameIgnoringCase(stem.substr(0, 3), u"COM") || sameNameIgnoringCase(stem.substr(0, 3), u"LPT"))) {
        const char16_t d = stem[3];
        // Windows also reserves the superscript digits one to three as port numbers.
        if ((d >= u'0' && d <= u'9') || d == u'\u00B9' || d == u'\u00B2' || d == u'\u00B3') reserved = true;
    }
    if (reserved) fail(u"Reservierter Dateiname: " + Text(c));
}

}  // namespace

namespace {

// How many leading components of `p` (below its drive) are the components of
// `checkedFolder`, spelled exactly alike; 0 when `p` is not inside it.
std::size_t checkedComponents(TextView checkedFolder, TextView p) {
    if (checkedFolder.size() < 3 || p.size() <= checkedFolder.size() + 1) return 0;
    if (p.substr(0, checkedFolder.size()) != checkedFolder || !isPathSeparator(p[checkedFolder.size()])) return 0;
    return components(checkedFolder.substr(3)).size();
}

// `skipped`: leading components the caller checked already; `probeLeaf`: false when the
// last component is probed by the caller's own access.
void checkSafePathFrom(TextView p, const PathProbe& probe, std::size_t skipped, bool probeLeaf);

}  // namespace

void checkSafePath(TextView p, const PathProbe& probe) { checkSafePathFrom(p, probe, 0, true); }

void checkSafePathBelow(TextView checkedFolder, TextView p, const PathProbe& probe) {
    checkSafePathFrom(p, probe, checkedComponents(checkedFolder, p), true);
}

void checkSafeFileToReadBelow(TextView checkedFolder, TextView file, const PathProbe& probe) {
    checkSafePathFrom(file, probe, checkedComponents(checkedFolder, file), false);
}

namespace {

void checkSafePathFrom(TextView p, const PathProbe& probe, std::size_t skipped, bool probeLeaf) {
    // A drive letter, its colon and a separator: anything else is relative, a network
    // share (\\server\share) or a device path (\\?\, \\.\), none of which we use.
    const bool driveRooted = p.size() >= 3 && ((p[0] >= u'A' && p[0] <= u'Z') || (p[0] >= u'a' && p[0] <= u'z')) &&
                             p[1] == u':' && isPathSeparator(p[2]);
    require(driveRooted && p.size() <= kMaxSafePathLength, u"Bitte einen kurzen lokalen Pfad wählen.");

    const std::vector<TextView> parts = components(p.substr(3));
    for (TextView c : parts) {
        // Win32 calls end a path at a zero code unit: what they would open is not what
        // was checked here.
        require(c != u".." && c != u"." && c.find(u':') == TextView::npos && c.find(u'\0') == TextView::npos,
                u"Ungültiger Pfad.");
    }

    Text prefix(p.substr(0, 2));
    for (std::size_t i = 0; i < parts.size(); ++i) {
        prefix += u'\\';
        prefix += parts[i];
        // Checked by the caller a moment ago with this probe.
        if (i < skipped || (!probeLeaf && i + 1 == parts.size())) continue;
        const PathProbe::Attributes a = probe.attributes(prefix);
        if (!a.ok) {
            // Not there yet: the caller may be about to create the rest of the path.
            if (a.error == kErrFileNotFound || a.error == kErrPathNotFound) continue;
            fail(u"Pfad nicht zugänglich: " + prefix);
        }
        if (a.attributes & kAttrReparsePoint) {
            // Wine shows the Unix /home as a mount point with no reparse data behind it;
            // refusing it would refuse every path of a Wine user. A real junction there
            // still has its reparse data and is refused.
            if (sameNameIgnoringCase(prefix, u"Z:\\home") && probe.isWineHomeMount(prefix)) continue;
            fail(u"Verknüpfungen und Junctions werden nicht verwendet: " + prefix);
        }
        if (!(a.attributes & kAttrDirectory)) {
            // A folder link shows its reparse bit; a file link under Wine does not.
            switch (probe.linked(prefix)) {
                case PathProbe::Linked::no: break;
                case PathProbe::Linked::yes: fail(u"Verknüpfungen und Junctions werden nicht verwendet: " + prefix);
                case PathProbe::Linked::cannotTell: fail(u"Pfad nicht zugänglich: " + prefix);
            }
        }
    }
}

}  // namespace

namespace {

struct SeamProbe final : PathProbe {
    FileSeam& files;
    explicit SeamProbe(FileSeam& f) : files(f) {}
    Attributes attributes(TextView prefix) const override {
        const FileAttributes a = files.attributes(prefix);
        return {a.ok, a.error, a.bits};
    }
    bool isWineHomeMount(TextView prefix) const override { return files.isWineHomeMount(prefix); }
    Linked linked(TextView prefix) const override {
        switch (files.linkState(prefix)) {
            case LinkState::none: return Linked::no;
            case LinkState::link: return Linked::yes;
            // Gone between the two looks: as absent as a prefix that never was.
            case LinkState::missing: return Linked::no;
            case LinkState::unknown: break;
        }
        return Linked::cannotTell;
    }
};

}  // namespace

void checkSafePath(FileSeam& files, TextView path) { checkSafePath(path, SeamProbe(files)); }
void checkSafePathBelow(FileSeam& files, TextView checkedFolder, TextView path) {
    checkSafePathBelow(checkedFolder, path, SeamProbe(files));
}
void checkSafeFileToReadBelow(FileSeam& files, TextView checkedFolder, TextView file) {
    checkSafeFileToReadBelow(checkedFolder, file, SeamProbe(files));
}

void checkSafeRelativeName(TextView name) {
    // Every component counts, empty ones included: "a\\\\b" or a leading separator would
    // otherwise turn an archive entry into a rooted or differently split path.
    std::size_t start = 0;
    for (;;) {
        std::size_t end = start;
        while (end < name.size() && !isPathSeparator(name[end])) ++end;
        checkComponent(name.substr(start, end - start));
        if (end == name.size()) break;
        start = end + 1;
    }
}

}  // namespace launcher
