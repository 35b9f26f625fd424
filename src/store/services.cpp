/*
 * Builds the shared services; `files` is constructed from `queue` and `documents`.
 */
#include "store/services.h"

#include "store/data_files.h"

Services::Services(QString documents_, Clock clock_)
    : clock(std::move(clock_)), documents(std::move(documents_)), files(queue, dataFolderPath(documents)) {}
