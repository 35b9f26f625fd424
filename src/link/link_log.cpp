#include "link/link_log.h"

// Debug is off unless asked for, so the console says what it always said.
Q_LOGGING_CATEGORY(lcLink, "vesk.link", QtInfoMsg)
