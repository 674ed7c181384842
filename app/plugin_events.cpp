#include "app/plugin_events.h"

// The plug-in statistics client sends from here once it exists.
void ReportPluginEvent(LONG, bool) {}
