/*
 * Switches the application's texts between Chinese and English while it runs. One shared record
 * holds the current code, the translators in use and the singletons handed to the QML engines.
 * Each change goes through install(), which swaps the translators and then tells the engines.
 */
#include "language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QList>
#include <QPointer>
#include <QQmlEngine>
#include <QTranslator>

#include <memory>

namespace {

struct Installed {
    QString code = QStringLiteral("zh");
    // The application takes no ownership of an installed translator, so these pointers keep it
    // alive.
    std::unique_ptr<QTranslator> app;
    std::unique_ptr<QTranslator> qt;
    // Every singleton made, one per engine: all of them follow a change.
    QList<QPointer<Language>> faces;
};
Installed& installed() {
    static Installed state;
    return state;
}

std::unique_ptr<QTranslator> load(const QString& name, const QString& folder) {
    auto translator = std::make_unique<QTranslator>();
    // A missing catalogue is no failure for install(): it stores the null, and the new code still
    // applies.
    if (!translator->load(name, folder))
        return nullptr;
    QCoreApplication::installTranslator(translator.get());
    return translator;
}

} // namespace

Language::Language(QQmlEngine* engine) : m_engine(engine) {}

Language* Language::create(QQmlEngine* engine, QJSEngine*) {
    auto* face = new Language(engine);
    // The QPointer turns null once the singleton is destroyed, and install() skips such entries.
    installed().faces.append(face);
    return face;
}

QString Language::current() {
    return installed().code;
}

bool Language::install(const QString& code) {
    if (code != QLatin1String("zh") && code != QLatin1String("en"))
        return false;
    Installed& state = installed();
    // The old ones go first: Chinese loads no catalogue for the views, so an English one left
    // installed would go on translating them.
    for (auto* old : {&state.app, &state.qt})
        if (*old) {
            QCoreApplication::removeTranslator(old->get());
            old->reset();
        }
    state.code = code;
    // The views' texts are Chinese as written: only English needs a catalogue.
    if (code == QLatin1String("en"))
        state.app = load(QStringLiteral("vesk_en"), QStringLiteral(":/Vesk/i18n"));
    // Qt's own (the file dialog's buttons and labels) from Debian's qt6-translations-l10n.
    state.qt = load(code == QLatin1String("en") ? QStringLiteral("qt_en") : QStringLiteral("qt_zh_CN"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // Only now, with the code and both translators in place, since retranslating evaluates the
    // texts again at once.
    for (const QPointer<Language>& face : state.faces)
        if (face) {
            if (face->m_engine)
                face->m_engine->retranslate();
            emit face->codeChanged();
        }
    return true;
}

bool Language::setCode(const QString& code) {
    return install(code);
}

void Language::toggle() {
    install(current() == QLatin1String("en") ? QStringLiteral("zh") : QStringLiteral("en"));
}
