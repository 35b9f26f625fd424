#pragma once

#include <QLoggingCategory>

// The link area's diagnostics, for the field: QT_LOGGING_RULES="vesk.link.debug=true" turns
// them on; warnings (a defect caught and survived) always show.
Q_DECLARE_LOGGING_CATEGORY(lcLink)
