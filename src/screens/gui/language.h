#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqml.h>

class QQmlEngine;

// The interface's language: Chinese (the texts as written) or English (i18n/vesk_en.ts), with
// Qt's own texts (the file dialogs) to match. Chosen with --lang at start or in the menu, and
// changed at once: every engine that shows the views retranslates. Not stored.
class Language : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString code READ code NOTIFY codeChanged)
    // The menu's switch: what it turns to.
    Q_PROPERTY(QString switchText READ switchText CONSTANT)
  public:
    static Language* create(QQmlEngine* engine, QJSEngine*);

    // "zh" or "en"; anything else is refused (false). Installs the translators into the
    // application; the engines that show views retranslate.
    static bool install(const QString& code);
    static QString current();

    QString code() const { return current(); }
    static QString switchText() { return QStringLiteral("English / 中文"); }
    Q_INVOKABLE bool setCode(const QString& code);
    // English <-> Chinese.
    Q_INVOKABLE void toggle();

  signals:
    void codeChanged();

  private:
    explicit Language(QQmlEngine* engine);
    QQmlEngine* m_engine;
};
