#include "services/FileRevealer.h"

#include "model/AppLog.h"

#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <memory>

namespace {

// Runs the program apart from the UI thread; `done` gets whether it ended well. It ends at once
// when the program cannot be started.
void runProgram(const QString& program, const QStringList& arguments, std::function<void(bool)> done) {
    auto* process = new QProcess();
    auto finish = std::make_shared<std::function<void(bool)>>(std::move(done));
    QObject::connect(process, &QProcess::finished, process, [process, finish](int code, QProcess::ExitStatus status) {
        (*finish)(status == QProcess::NormalExit && code == 0);
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            (*finish)(false);
            process->deleteLater();
        }
    });
    process->start(program, arguments);
}

} // namespace

void DesktopFileRevealer::reveal(const QString& path, std::function<void()> failed) {
    const QFileInfo info(path);
    // Percent-encoded, so the address holds no quote that could end the GVariant string.
    const QString uri = QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded);
    const QString folder = QUrl::fromLocalFile(info.absolutePath()).toString(QUrl::FullyEncoded);
    auto openFolder = [folder, path, failed = std::move(failed)](bool shown) {
        if (shown) {
            return;
        }
        // xdg-open may wait for the program it starts; only its own failure counts.
        runProgram(QStringLiteral("xdg-open"), {folder}, [path, failed](bool opened) {
            if (!opened) {
                qCWarning(lcUi).noquote() << "Action failed action=revealFile file=" + AppLog::fileContext(path);
                if (failed) {
                    failed();
                }
            }
        });
    };
    // gdbus ships with GLib and fails fast without a bus.
    runProgram(QStringLiteral("gdbus"),
               {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--timeout"), QStringLiteral("2"),
                QStringLiteral("--dest"), QStringLiteral("org.freedesktop.FileManager1"),
                QStringLiteral("--object-path"), QStringLiteral("/org/freedesktop/FileManager1"),
                QStringLiteral("--method"), QStringLiteral("org.freedesktop.FileManager1.ShowItems"),
                QStringLiteral("['%1']").arg(uri), QStringLiteral("''")},
               std::move(openFolder));
}
