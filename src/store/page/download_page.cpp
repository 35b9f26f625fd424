// The page's side of the record download: the read button goes to the RecordDownload service
// and the reply blocks to the instrument session that owns it; both work on the page's `talk`
// and `device` records. The download's requests come back through sendMessage.
#include "link/instrument_session.h"
#include "screens/feedback.h"
#include "shell/page/home_state.h"

void MyHomePageState::readData(DownloadDone done) {
    setState([&] {
        m_session->download().readData([this, done = std::move(done)](const DownloadOutcome& outcome) {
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
    m_session->download().readAgain();
}

void MyHomePageState::commandGet(const QString& body) {
    setState([&] { m_session->handOverRecords(body); });
}

void MyHomePageState::saveData(qint64 time, const QString& payload) {
    m_session->download().saveData(time, payload);
}

void MyHomePageState::processData(DownloadDone done) {
    m_session->download().processData(std::move(done));
}

bool MyHomePageState::downloadRunning() const {
    return RecordDownload::isRunning(talk.command);
}

DownloadProgress MyHomePageState::downloadProgress() const {
    return m_session->download().progress();
}

void MyHomePageState::abandonDownload() {
    // The download reports its end through `ended`, which logs and puts up the notice.
    setState([&] { m_session->download().abandon(); });
}
