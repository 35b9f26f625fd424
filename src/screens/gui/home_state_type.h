#pragma once

#include "screens/page/home_face.h"
#include "screens/row_models.h"

#include <QtQml/qqml.h>

// The page's face as the views see it: a typed element of the Vesk module, so the QML tooling
// checks every binding against its properties. The application creates the one instance; QML
// only receives it.
struct HomeFaceForeign {
    Q_GADGET
    QML_FOREIGN(HomeFace)
    QML_NAMED_ELEMENT(HomeState)
    QML_UNCREATABLE("the application creates the page's face")
};

// The page itself, for its enumerations only (the tabs, how a dialog's confirm ends, the
// range pickers); the views never hold it.
struct HomePageForeign {
    Q_GADGET
    QML_FOREIGN(MyHomeStateBuilder)
    QML_NAMED_ELEMENT(HomePage)
    QML_UNCREATABLE("the views reach the page through its face")
};

// The face's list models, known to the tooling by their properties.
struct RowsModelForeign {
    Q_GADGET
    QML_FOREIGN(RowsModel)
    QML_ANONYMOUS
};
struct LogModelForeign {
    Q_GADGET
    QML_FOREIGN(LogModel)
    QML_ANONYMOUS
};
