#pragma once

#include <functional>
#include <thread>

// Work done beside the start on a thread of its own (parsing the texts' catalog while the rest of
// the app is built), joined when the returned thread goes. It may start before the application
// exists.
//
// Qt takes the first thread that needs its per-thread data as its main thread (for as long as
// that thread lives), and the work may well be first (a QFile is enough): the calling thread asks
// for it before the work starts, so the thread that goes on to make the application stays the
// main one. Made on any other, the
// application warns that it "was not created in the main() thread", and what Qt keeps for the
// main thread (the event dispatcher of the GUI, the checks of every widget) points at a thread
// that ends.
namespace StartupWork {

std::jthread runBeside(std::function<void()> work);

} // namespace StartupWork
