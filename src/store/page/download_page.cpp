// The page's side of the record download: the read button and the reply blocks go to the
// RecordDownload service, which works on the page's `talk` and `device` records; its requests
// come back through sendMessage.
#include "screens/feedback.h"
#include "shell/page/home_state.h"
#include "store/record_download.h"

void MyHomePageState::readData(DownloadDone done) {
    setState([&] {
        m_download->readData([this, done = std::move(done)](const DownloadOutcome& outcome) {
            reportDownload(outcome);
            if (done)
                done(outcome);
        });
    });
}

void MyHomePageState::reportDownload(const DownloadOutcome& outcome) {
    // A broken bound was logged when it ended the download.
    if (outcome.ending == DownloadOutcome::Failed && !outcome.instrumentFault) {
        log(feedback::downloadFailedLine(outcome.error));
        return;
    }
    if (outcome.ending != DownloadOutcome::Written)
        return;
    if (outcome.cutBytes > 0)
        log(feedback::tornTailRemovedLine(outcome.fileName, outcome.cutBytes, outcome.cutText));
    if (outcome.rejected > 0)
        log(feedback::recordsRejectedLine(outcome.rejected, outcome.rejectedFile));
}

void MyHomePageState::readAgain() {
    m_download->readAgain();
}

void MyHomePageState::commandGet(const QString& body) {
    setState([&] { m_download->handleBlock(body); });
}

void MyHomePageState::saveData(qint64 time, const QString& payload) {
    m_download->saveData(time, payload);
}

void MyHomePageState::processData(DownloadDone done) {
    m_download->processData(std::move(done));
}

bool MyHomePageState::downloadRunning() const {
    return RecordDownload::isRunning(talk.command);
}

void MyHomePageState::guardDownloadBlock() {
    if (downloadRunning())
        setState([&] { m_download->guardBlock(); });
}

void MyHomePageState::abandonDownload() {
    // The download reports its end through `ended`, which logs and puts up the notice.
    setState([&] { m_download->abandon(); });
}
