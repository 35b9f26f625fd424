#pragma once

#include <QString>

#include <functional>

// Start-up registration of one platform service. `check` returns an empty text when the
// service is usable, or the error's text. A failure is reported on one console line and
// start-up goes on without that service.
bool registerPlatformService(const QString& name, const std::function<QString()>& check);

// The services that need no display: documents folder, file sharing, preference store.
void registerCorePlatformServices();
