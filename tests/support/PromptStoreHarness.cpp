#include "PromptStoreHarness.h"

#include "config/BackgroundWork.h"

#include <QCoreApplication>
#include <QThreadPool>

PromptStoreHarness::PromptStoreHarness() {
    make();
}

void PromptStoreHarness::make() {
    store.reset();
    PromptStore::Services services;
    services.configLoader = loader;
    store = std::make_unique<PromptStore>(
        env.environment(), [] { return AppLanguage::english; }, false, services);
}

void PromptStoreHarness::finish(int index, const PromptLoadResult& result) {
    loader->finish(index, result);
    // The binding files are read beside the load, on the background pool; the result comes back
    // through an event posted to this thread once both are in.
    BackgroundWork::pool()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

void PromptStoreHarness::load(const PromptLoadResult& result) {
    store->reload();
    finish(loader->loadCount() - 1, result);
}
