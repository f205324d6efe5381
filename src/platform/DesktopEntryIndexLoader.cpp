/*
 * Builds a DesktopEntryIndex off the UI thread. start resolves the XDG data folders from the
 * environment and runs DesktopEntryIndex::build on the shared background pool. The result comes
 * back through a QPromise and QFutureWatcher pair to the loader's thread, where it is stored and
 * indexed() is emitted. ready skips the worker and stores a given index without emitting.
 */
#include "platform/DesktopEntryIndexLoader.h"

#include "config/BackgroundWork.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>

std::shared_ptr<DesktopEntryIndexLoader> DesktopEntryIndexLoader::start(const AppEnvironment& environment) {
    // A missing lookup function counts as every variable unset.
    const auto variable = [&environment](const char* name) -> std::optional<QString> {
        return environment.environmentVariable ? environment.environmentVariable(QString::fromLatin1(name))
                                               : std::nullopt;
    };
    const QStringList directories =
        DesktopEntryIndex::dataDirectories(environment.homePath, variable("XDG_DATA_HOME"), variable("XDG_DATA_DIRS"));

    std::shared_ptr<DesktopEntryIndexLoader> loader(new DesktopEntryIndexLoader);
    auto promise = std::make_shared<QPromise<DesktopEntryIndex>>();
    // The watcher is the loader's child: a loader gone before the worker ends hears nothing.
    auto* watcher = new QFutureWatcher<DesktopEntryIndex>(loader.get());
    DesktopEntryIndexLoader* self = loader.get();
    connect(watcher, &QFutureWatcherBase::finished, self, [self, watcher] {
        watcher->deleteLater();
        // resultCount guards result(): a future that finishes without a result leaves the index
        // null and emits nothing.
        if (watcher->future().resultCount() > 0) {
            self->m_index = watcher->result();
            emit self->indexed();
        }
    });
    watcher->setFuture(promise->future());
    promise->start();
    BackgroundWork::pool()->start([promise, directories] {
        promise->addResult(DesktopEntryIndex::build(directories));
        promise->finish();
    });
    return loader;
}

std::shared_ptr<DesktopEntryIndexLoader> DesktopEntryIndexLoader::ready(DesktopEntryIndex index) {
    std::shared_ptr<DesktopEntryIndexLoader> loader(new DesktopEntryIndexLoader);
    loader->m_index = std::move(index);
    return loader;
}
