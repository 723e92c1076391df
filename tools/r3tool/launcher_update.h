#pragma once
// `r3tool launcher-update`: launcher update archives and their signed feeds made from our
// own launcher build, for the test world's self-update tests (and the shape a release's
// archive must have).
#include <string>
#include <vector>

namespace r3tool {

// r3tool launcher-update KEY.pem LAUNCHER.exe NOREADY.exe HANGING.exe OUT-DIR SERIAL VERSION
// Writes into OUT-DIR: "Launcher-next.exe" (LAUNCHER with its build data's version row
// set to VERSION, same length), the archives "good.zip" (that program), "tampered.zip"
// (one program byte changed), "noready.zip" and "hanging.zip" (NOREADY, a program that
// ends at once, and HANGING, one that runs on, as the program), and feeds signed with
// KEY: "feed-good.txt", "feed-noready.txt", "feed-hanging.txt", "feed-wrong-digest.txt",
// "feed-wrong-size.txt" (one byte less than good.zip), "feed-old-serial.txt" (SERIAL - 1).
int runLauncherUpdateCommand(const std::vector<std::string>& args);

}  // namespace r3tool
