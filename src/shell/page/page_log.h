#pragma once

#include <QLoggingCategory>

// The page area's diagnostics, for the field: QT_LOGGING_RULES="vesk.page.debug=true" turns
// them on; warnings (a defect caught and survived) always show.
Q_DECLARE_LOGGING_CATEGORY(lcPage)
