#pragma once
// Drawing routines of the style samples run inside paint handlers, where a
// modal box would re-enter painting. They report a failure here instead; the
// report is shown as a message box after the current event has been handled,
// and each distinct text only once per run of the program.

#include <QString>

void ReportStyleDrawFailure(const QString& text, const QString& caption);

// Forgets what was shown, so a test can see a report again.
void ResetStyleDrawFailureReports();
