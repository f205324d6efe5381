#include "app/IdleMemoryRelease.h"

#include "store/LibraryMemory.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>

namespace IdleMemoryRelease {

void trimSoon() {
    using namespace std::chrono_literals;
    // Long enough for a closing animation's last frames and the deferred deletes to have run.
    static QTimer* timer = [] {
        auto* t = new QTimer(QCoreApplication::instance());
        t->setSingleShot(true);
        t->setInterval(1s);
        QObject::connect(t, &QTimer::timeout, t, [] { LibraryMemory::giveBackFreedMemory(); });
        return t;
    }();
    timer->start();
}

} // namespace IdleMemoryRelease
