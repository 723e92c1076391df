#pragma once
// Background jobs: one piece of work at a time behind the busy view "VORBEREITUNG".
#include "launcher/base/text.h"

#include <functional>

namespace launcher {

inline constexpr char16_t kJobFallback[] =
    u"Dateizugriff fehlgeschlagen. Speicherplatz, Pfade und Schreibrechte prüfen.";

// Shows the busy view with `caption` and runs `work` on the job thread. Work reports
// progress in app().progress (0-100) and fails by throwing `Failure`. When it succeeded,
// `done` runs on the UI thread after the join; when it failed, the view it came from
// returns and the error is shown.
void runJob(TextView caption, std::function<void()> work, std::function<void()> done = {});

// WM_APP: joins the job thread and finishes the job.
void finishJob();

// Joins a job or update-check thread still running (window destroyed, start-up failure).
void joinWorkers();

}  // namespace launcher
