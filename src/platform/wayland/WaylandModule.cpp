#include "platform/wayland/WaylandModule.h"

#include "config/BackgroundWork.h"
#include "model/AppLog.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibrary>
#include <QMutex>
#include <QPointer>
#include <QThreadPool>

namespace WaylandModule {

namespace {

struct LoadedModules {
    QMutex mutex;
    // The entry point of each path tried, null where loading failed: a failure is not retried.
    QHash<QString, ForeignToplevelListConnect> entries;
};

LoadedModules& loadedModules() {
    static LoadedModules modules;
    return modules;
}

// Held while loading, so that two loads of one path load it once; only pool threads wait.
ForeignToplevelListConnect entryPoint(const QString& path) {
    LoadedModules& modules = loadedModules();
    QMutexLocker lock(&modules.mutex);
    if (const auto found = modules.entries.constFind(path); found != modules.entries.cend()) {
        return *found;
    }
    // Never unloaded: the lists it made may outlive any one user of it.
    QLibrary library(path);
    auto entry = reinterpret_cast<ForeignToplevelListConnect>(library.resolve(foreignToplevelListConnectName));
    if (entry == nullptr) {
        qCInfo(lcContext).noquote() << "Load Wayland module failed error=" + library.errorString();
    }
    modules.entries.insert(path, entry);
    return entry;
}

} // namespace

QString installedPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/" ORRIS_WAYLAND_MODULE_FROM_BINDIR);
}

void load(const QString& path, QObject* context, std::function<void(ForeignToplevelListConnect)> done) {
    QPointer<QObject> guard(context);
    BackgroundWork::pool()->start([path, guard, done = std::move(done)]() mutable {
        const ForeignToplevelListConnect entry = entryPoint(path);
        // Through the application, which outlives every context; the context is checked on its
        // own thread, where it is deleted.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, entry, done = std::move(done)] {
                if (guard) {
                    done(entry);
                }
            },
            Qt::QueuedConnection);
    });
}

} // namespace WaylandModule
