#include "view_driver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include <memory>

Q_IMPORT_QML_PLUGIN(VeskPlugin)

class Setup : public QObject {
    Q_OBJECT
  public slots:
    void qmlEngineAvailable(QQmlEngine* engine) {
        // The schedule dialog's OK writes the preference store: keep it out of the user's.
        QStandardPaths::setTestModeEnabled(true);
        const QTimeZone zone(QByteArrayLiteral("UTC"));
        const qint64 now = QDateTime(QDate(2025, 3, 10), QTime(10, 30, 40), zone).toMSecsSinceEpoch();
        // Called once per test file, each with an engine of its own: one page serves them all.
        if (!m_page)
            makePage(now, zone);
        PageSingleton::instance = m_face;
        ViewDriver::instance = m_driver;
        // The Vesk and VeskTest modules are linked in; their files lie under qrc:/Vesk and
        // qrc:/VeskTest.
        engine->addImportPath(QStringLiteral("qrc:/"));
    }

  public:
    // The page goes before the services it uses (children would only go after the members).
    ~Setup() override {
        delete m_driver;
        delete m_face;
        delete m_page;
    }

  private:
    // The plot view reads its segments from the data folder: a copy of the fixture folder's, so
    // no view test can change the source tree.
    void makePage(qint64 now, const QTimeZone& zone) {
        const QString fixture = QStringLiteral(VESK_VIEW_DOCUMENTS "/.vesk.data");
        const QString folder = m_documents.path() + QStringLiteral("/.vesk.data");
        QDir().mkpath(folder);
        for (const QString& name : QDir(fixture).entryList(QDir::Files))
            QFile::copy(fixture + QLatin1Char('/') + name, folder + QLatin1Char('/') + name);
        m_now = now;
        m_services = std::make_unique<Services>(m_documents.path(), Clock{[this] { return m_now; }, zone});
        m_page = new MyHomeStateBuilder(*m_services, this);
        m_face = new HomeFace(*m_page, this);
        m_driver = new ViewDriver(m_page, &m_now);
        m_driver->setParent(this);
    }

  private:
    QTemporaryDir m_documents;
    // The page's clock: it stands still unless a test moves it.
    qint64 m_now = 0;
    std::unique_ptr<Services> m_services;
    MyHomeStateBuilder* m_page = nullptr;
    HomeFace* m_face = nullptr;
    ViewDriver* m_driver = nullptr;
};

QUICK_TEST_MAIN_WITH_SETUP(views, Setup)

#include "test_views_main.moc"
