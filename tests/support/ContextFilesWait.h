#pragma once

#include "model/AgentContext.h"
#include "store/PromptStore.h"

#include <QTest>

// Asks the store for the file system's answer for the context and waits until it is in (asked
// again when a later question took its place).
inline bool waitForContextFiles(PromptStore& store, const AgentContext& context) {
    return QTest::qWaitFor([&] {
        if (store.contextFilesKnown(context)) {
            return true;
        }
        store.contextFiles(context);
        return false;
    });
}
