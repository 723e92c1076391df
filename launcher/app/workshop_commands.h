#pragma once
// The commands of the mod workshop's two views: "Vorschau" (view 8) runs the preview job
// and shows its plan in view 9, "Testprofil erstellen" (view 9) builds the workshop profile
// from exactly that plan. Both run on the UI thread and start their job; failures throw
// their German texts to the window procedure.
namespace launcher {

void workshopPreviewCommand();
void workshopBuildCommand();

}  // namespace launcher
