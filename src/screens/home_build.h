#pragma once

#include "shell/home_state.h"

#include <QVariantList>

// The page state as the views see it: every label, colour and visibility the tabs show is
// one of these read-only properties, recomputed from the state on each redraw.
class MyHomeStateBuilder : public MyHomePageState {
    Q_OBJECT
    // Home tab
    Q_PROPERTY(QVariantList instrumentButtons READ instrumentButtons NOTIFY changed)
    Q_PROPERTY(QString infoText READ getInfoText NOTIFY changed)
    Q_PROPERTY(bool clockWarning READ clockWarning NOTIFY changed)

public:
    using MyHomePageState::MyHomePageState;

    // One map per connected instrument: {"label": address text, "selected": bool}.
    QVariantList instrumentButtons() const;
    QString getInfoText() const;
    // The instrument clock differs from now by 3000 ms or more (either sign).
    bool clockWarning() const;
};
