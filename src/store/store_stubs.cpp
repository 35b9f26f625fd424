// Placeholder bodies until the data store lands; replaced by store/*.cpp.
#include "shell/home_state.h"

void MyHomePageState::refreshFileList() {}
void MyHomePageState::fetchFileContent(const QString&) {}
void MyHomePageState::readData() {}
void MyHomePageState::readAgain() {}
void MyHomePageState::commandGet(const QString&) {}
void MyHomePageState::saveData(qint64, const QString&) {}
void MyHomePageState::processData() {}
void MyHomePageState::clearFile() {}
void MyHomePageState::deleteFile() {}
void MyHomePageState::share() {}
