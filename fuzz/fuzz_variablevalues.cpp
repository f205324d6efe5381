// The remembered variable values are JSON kept in the settings file, which can be edited by hand.
// Loads any bytes there the way the app does and checks what the store promises: at most 50
// records, one per name, names normalised and values never empty, nothing left for a second
// cleaning to change, and the records written back (also after a new value) load as the same.
#include "model/UtcTime.h"
#include "store/PromptVariableValueStore.h"

#include <QSet>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what, const QByteArray& written) {
    std::fprintf(stderr, "remembered values check failed: %s\n--- stored ---\n%s\n", what, written.constData());
    std::abort();
}

void checkShape(const QList<PromptVariableRecentValue>& records, const QByteArray& stored) {
    if (records.size() > PromptVariableValueStore::maximumRecordCount) {
        fail("more records than kept", stored);
    }
    QSet<QString> names;
    for (const PromptVariableRecentValue& record : records) {
        if (record.normalizedName.isEmpty() || record.value.isEmpty() ||
            PromptVariableValueStore::normalizedName(record.normalizedName) != record.normalizedName ||
            names.contains(record.normalizedName)) {
            fail("a record out of shape", stored);
        }
        names.insert(record.normalizedName);
    }
    if (PromptVariableValueStore::cleaned(records) != records) {
        fail("a second cleaning changes the records", stored);
    }
}

QList<PromptVariableRecentValue> loaded(const std::shared_ptr<UserDefaults>& defaults) {
    AppEnvironment environment;
    environment.defaults = defaults;
    return PromptVariableValueStore(environment).records();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    AppEnvironment environment;
    environment.defaults = std::make_shared<MemoryUserDefaults>();
    environment.defaults->setData(PromptVariableValueStore::key, bytes);
    PromptVariableValueStore store(environment);
    checkShape(store.records(), bytes);
    if (!PromptVariableValueStore::decode(bytes) && !store.records().isEmpty()) {
        fail("records from a value that does not decode", bytes);
    }

    const QByteArray written = PromptVariableValueStore::encode(store.records());
    const auto decoded = PromptVariableValueStore::decode(written);
    if (!decoded || *decoded != store.records()) {
        fail("the written records read as others", written);
    }

    store.record(QStringLiteral("main.cpp"), QStringLiteral(" File "),
                 QDateTime(QDate(2025, 3, 1), QTime(8, 15), UtcTime::zone()));
    const QByteArray stored = environment.defaults->dataValue(PromptVariableValueStore::key).value_or(QByteArray());
    checkShape(store.records(), stored);
    if (loaded(environment.defaults) != store.records()) {
        fail("the stored records load as others", stored);
    }
    return 0;
}
