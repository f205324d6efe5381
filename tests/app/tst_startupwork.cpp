// Work started beside the start-up, which makes a Qt object before the application exists and is
// still at work when it is made, leaves the thread that makes the application Qt's main thread. A
// program of its own: Qt chooses its main thread once per process, and a test framework's main
// would have chosen it already.

#include "app/StartupWork.h"

#include <QCoreApplication>
#include <QObject>

#include <atomic>
#include <cstdio>
#include <future>

namespace {

std::atomic_bool warnedOfAnotherThread{false};

void listen(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (message.contains(QLatin1String("not created in the main() thread"))) {
        warnedOfAnotherThread = true;
    }
}

} // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(listen);
    // The work makes its Qt object first, and is still at work when the application is made.
    std::promise<void> made;
    std::promise<void> applicationMade;
    std::jthread work = StartupWork::runBeside([&made, &applicationMade] {
        // What the catalog's loader does first: a file is a Qt object.
        const QObject object;
        made.set_value();
        applicationMade.get_future().wait();
    });
    made.get_future().wait();

    QCoreApplication application(argc, argv);
    applicationMade.set_value();
    work.join();
    if (warnedOfAnotherThread) {
        std::fputs("FAIL: the application was not made on Qt's main thread\n", stderr);
        return 1;
    }
    std::puts("PASS: the application's thread is Qt's main thread");
    return 0;
}
