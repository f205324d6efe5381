#include "platform/QtStandardTranslations.h"

#include "config/BackgroundWork.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QPointer>
#include <QThreadPool>
#include <QTranslator>

namespace {

// Qt's base translations are a few hundred kilobytes; anything far larger is not one.
constexpr qint64 largestFile = 8 * 1024 * 1024;

QByteArray readTranslation(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > largestFile) {
        return {};
    }
    return file.read(largestFile);
}

} // namespace

QtStandardTranslations::QtStandardTranslations(QString folder, QObject* parent)
    : QObject(parent),
      m_folder(folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : std::move(folder)) {}

QtStandardTranslations::~QtStandardTranslations() {
    uninstall();
}

QString QtStandardTranslations::fileName(AppLanguage language) {
    return language == AppLanguage::zhHans ? QStringLiteral("qtbase_zh_CN.qm") : QString();
}

void QtStandardTranslations::apply(AppLanguage language) {
    const quint64 generation = ++m_generation;
    const QString name = fileName(language);
    if (name.isEmpty()) {
        uninstall();
        emit applied(language, false);
        return;
    }
    const QString path = QDir(m_folder).filePath(name);
    QPointer<QtStandardTranslations> self(this);
    BackgroundWork::pool()->start([self, path, language, generation] {
        QByteArray data = readTranslation(path);
        QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr) {
            return;
        }
        QMetaObject::invokeMethod(
            app,
            [self, language, generation, data = std::move(data)] {
                if (self) {
                    self->install(language, generation, data);
                }
            },
            Qt::QueuedConnection);
    });
}

void QtStandardTranslations::install(AppLanguage language, quint64 generation, const QByteArray& data) {
    if (generation != m_generation) {
        return;
    }
    uninstall();
    m_data = data;
    auto translator = std::make_unique<QTranslator>();
    if (m_data.isEmpty() || !translator->load(reinterpret_cast<const uchar*>(m_data.constData()), int(m_data.size()))) {
        m_data.clear();
        emit applied(language, false);
        return;
    }
    m_translator = std::move(translator);
    QCoreApplication::installTranslator(m_translator.get());
    emit applied(language, true);
}

void QtStandardTranslations::uninstall() {
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator.get());
        m_translator.reset();
    }
    m_data.clear();
}
