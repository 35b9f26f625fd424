#pragma once

#include <QLoggingCategory>

// The export area's diagnostics, for the field: QT_LOGGING_RULES="vesk.export.debug=true" turns
// them on; warnings (a defect caught and survived) always show.
Q_DECLARE_LOGGING_CATEGORY(lcExport)
