// Placeholder bodies until the record download lands; replaced by store/*.cpp.
#include "shell/home_state.h"

void MyHomePageState::readData() {}
void MyHomePageState::readAgain() {}
void MyHomePageState::commandGet(const QString&) {}
void MyHomePageState::saveData(qint64, const QString&) {}
void MyHomePageState::processData() {}
