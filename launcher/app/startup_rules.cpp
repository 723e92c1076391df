/*
 * Turns the command line, the screen size and a key press into plain values without calling the
 * system. readStartRequest expects what commandLineTail returns, because its prefixes count only
 * at the very start.
 */
#include "launcher/app/startup_rules.h"

#include "launcher/base/require.h"

namespace launcher {

Text commandLineTail(TextView line) {
    std::size_t i = 0;
    if (!line.empty() && line[0] == u'"') {
        std::size_t close = line.find(u'"', 1);
        // A quote that is never closed takes the whole line as program name, so the tail is empty.
        i = close == TextView::npos ? line.size() : close + 1;
    } else {
        while (i < line.size() && line[i] != u' ' && line[i] != u'\t') ++i;
    }
    if (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) ++i;
    return Text(line.substr(i));
}

StartRequest readStartRequest(TextView tail) {
    StartRequest r;
    // Both prefixes have eight characters, so one offset serves both; a shorter tail matches
    // neither and stays Plain.
    if (tail.substr(0, 8) == u"--apply ") r.kind = StartRequest::Kind::Apply;
    else if (tail.substr(0, 8) == u"--ready ") r.kind = StartRequest::Kind::Ready;
    if (r.kind != StartRequest::Kind::Plain) r.argument = Text(tail.substr(8));
    return r;
}

void requireModulePathLength(std::size_t length) {
    require(length >= 1 && length <= 259, u"Bitte das Setup in einem kürzeren Pfad starten.");
}

Point windowPosition(int screenWidth, int screenHeight) {
    Point p;
    p.x = (screenWidth - kClientWidth) / 2;
    if (p.x < 0) p.x = 0;
    int y = (screenHeight - kClientHeight) / 2;
    // A 768 pixel high screen gives (768 - 622) / 2 = 73 and thus 58.
    p.y = y >= 16 ? y - 15 : 0;
    return p;
}

Text windowTitle(bool launcherMode) {
    return Text(u"RASENKO 3 HD – Fan Edition") + (launcherMode ? u"  |  Vereinsheim" : u"  |  Installation");
}

std::optional<int> keyCommand(unsigned vk, int focusId) {
    if (vk == 0x1B) return kCommandBack;
    if (vk == 0x0D) return focusId == 0 || focusId == 18 || focusId == 19 ? kCommandPrimary : focusId;
    return std::nullopt;
}

}  // namespace launcher
