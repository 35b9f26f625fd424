#pragma once

#include "shell/clock.h"
#include "store/file_store.h"
#include "store/file_work_queue.h"

#include <QString>

// What a process shares among its services: the clock and time zone, the documents folder, and
// the one work queue of the data files. The application, vesk-cli and each test fixture own one;
// every service and the page take it by reference, so tests pin the clock and the folder without
// touching process-wide state. Its end waits for the file work already queued.
class Services {
  public:
    explicit Services(QString documents, Clock clock = Clock::system());
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    Clock clock;
    const QString documents;
    FileWorkQueue queue;
    FileStore files; // the data folder in `documents`
};
