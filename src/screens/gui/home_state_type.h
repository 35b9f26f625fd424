#pragma once

#include "screens/page/home_build.h"

#include <QtQml/qqml.h>

// The page state as the views see it: a typed element of the Vesk module, so the QML tooling
// checks every binding against its properties. The application creates the one instance; QML
// only receives it.
struct HomeStateForeign {
    Q_GADGET
    QML_FOREIGN(MyHomeStateBuilder)
    QML_NAMED_ELEMENT(HomeState)
    QML_UNCREATABLE("the application creates the page state")
};
