/*
 * Runs startup work on its own std::jthread, after the calling thread has made itself Qt's main
 * thread.
 */
#include "app/StartupWork.h"

#include <QThread>

#include <utility>

namespace StartupWork {

std::jthread runBeside(std::function<void()> work) {
    QThread::currentThread();
    return std::jthread(std::move(work));
}

} // namespace StartupWork
