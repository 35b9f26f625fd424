#include "export/export_log.h"

// Debug is off unless asked for, so the console says what it always said.
Q_LOGGING_CATEGORY(lcExport, "vesk.export", QtInfoMsg)
