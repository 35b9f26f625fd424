#pragma once

#include <QString>

#include <functional>

// Start-up registration of one platform service. `check` returns an empty text when the
// service is usable, or what is missing ("xdg-email not found"). A failure is one plain console
// line for the user, what is missing and what the application does without it ("xdg-email not
// found: sharing opens the file's folder instead"), and start-up goes on without that service.
bool registerPlatformService(const QString& withoutIt, const std::function<QString()>& check);

// The services that need no display: documents folder, file sharing, preference store.
void registerCorePlatformServices();
