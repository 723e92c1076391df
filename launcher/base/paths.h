#pragma once
// Lexical path helpers over UTF-16 texts. Windows accepts '\' and '/' alike as separators,
// so every rule that splits or joins a path here treats both the same.
#include "launcher/base/text.h"

#include <cstdint>
#include <optional>

namespace launcher {

bool isPathSeparator(char16_t c);

// `folder` + "\" + `name` (no second separator when `folder` already ends in one).
Text joinPath(TextView folder, TextView name);

// Everything before the last separator ("" when there is none).
Text parentOf(TextView path);

// The last component ("C:\a\b.exe" -> "b.exe").
Text leafOf(TextView path);

// The path without trailing separators; a drive root keeps its one ("C:\").
Text withoutTrailingSeparators(TextView path);

// The folder that holds a drive-rooted path, as a path of its own ("C:\a\b" -> "C:\a",
// "C:\a" -> "C:\"); none for a drive root. Unlike `parentOf` it never yields the bare
// "C:", which Win32 reads as the drive's current folder, not its root.
std::optional<Text> enclosingFolder(TextView path);

// The temporary name a file is written under in its own folder before it is renamed into
// place, so that a write cut short never carries the final name: `finalName` + ".part-" +
// process id + "-" + tick.
Text temporaryName(TextView finalName, std::uint32_t processId, std::uint64_t tick);
// The final name inside such a temporary name (of any process and tick); none for a name
// of another form.
std::optional<TextView> finalNameOfTemporary(TextView name);

}  // namespace launcher
