#pragma once

#include "model/Localization.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QTranslator;

// Qt's own texts (a text field's Undo, Cut, Paste and Select All, the buttons of its dialogs and
// file chooser) in the interface language: Qt's translation of its base module for that language,
// installed on the application. English is Qt's own language and needs none. Main thread.
class QtStandardTranslations : public QObject {
    Q_OBJECT
public:
    // `folder` holds Qt's translation files; empty means the folder Qt was built to look in.
    explicit QtStandardTranslations(QString folder = {}, QObject* parent = nullptr);
    ~QtStandardTranslations() override;

    // Switches to the language's translation. The file is read off the main thread and installed
    // when read, unless another language was asked for meanwhile. A missing or unreadable file
    // leaves Qt's texts in English.
    void apply(AppLanguage language);

    // The file holding Qt's base translation for the language, or none (English).
    static QString fileName(AppLanguage language);

signals:
    // The language's translation is in place; `installed` is false when there was none to install.
    void applied(AppLanguage language, bool installed);

private:
    void install(AppLanguage language, quint64 generation, const QByteArray& data);
    void uninstall();

    QString m_folder;
    std::unique_ptr<QTranslator> m_translator;
    // A translator loaded from memory reads these bytes for as long as it lives.
    QByteArray m_data;
    quint64 m_generation = 0;
};
