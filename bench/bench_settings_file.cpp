// Reading the settings file at start: SettingsIniFormat::decode of a typical file (the switches,
// the choices, two shortcuts and the remembered variable values, about 5 KB as QSettings writes
// them), and as the yardstick, the way it was read before: QSettings on a scratch copy in a
// private temporary folder, removed afterwards.

#include "config/SettingsIniFormat.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

namespace {

// Builds the file through SettingsIniFormat::encode, so the decode benchmark reads exactly the
// text the encoder writes, and the QSettings yardstick gets the same bytes.
QByteArray typicalFile() {
    // A JSON object of 40 entries keyed "0" to "39", each an array of three strings with escaped
    // quotes, a non-ASCII letter and a comma, so that decoding meets escapes and separators.
    QByteArray recent = "{";
    for (int i = 0; i < 40; ++i) {
        // Only the first entry goes without a leading comma: i = 0 adds "0":[…], and i = 1 adds
        // ,"1":[…].
        recent += (i == 0 ? "\"" : ",\"") + QByteArray::number(i) + "\":[\"src/module-" + QByteArray::number(i) +
                  "\",\"Prüfe \\\"alles\\\" vor dem Release\",\"fix, then test\"]";
    }
    recent += "}";
    // The values mix bools, strings and byte arrays; the two shortcuts are JSON held as
    // QByteArray.
    const QVariantMap values{{QStringLiteral("OrrisHollows.advancedAutomaticMatchingEnabled.v1"), true},
                             {QStringLiteral("OrrisHollows.copyHapticsEnabled.v1"), false},
                             {QStringLiteral("OrrisHollows.copySoundName.v1"), QStringLiteral("Glass")},
                             {QStringLiteral("OrrisHollows.firstRunSuccessfulCopy.v1"), true},
                             {QStringLiteral("OrrisHollows.firstRunTipsDismissed.v1"), true},
                             {QStringLiteral("OrrisHollows.firstRunWelcomeCompleted.v1"), true},
                             {QStringLiteral("OrrisHollows.hoverOpenEnabled.v1"), false},
                             {QStringLiteral("OrrisHollows.interfaceLanguage.v1"), QStringLiteral("de")},
                             {QStringLiteral("OrrisHollows.panelLayoutMode.v1"), QStringLiteral("list")},
                             {QStringLiteral("OrrisHollows.panelTextSize.v1"), QStringLiteral("large")},
                             {QStringLiteral("OrrisHollows.projectConfigsEnabled.v1"), true},
                             {QStringLiteral("OrrisHollows.promptSortMode.v1"), QStringLiteral("recent")},
                             {QStringLiteral("OrrisHollows.promptTileShortcut.v1"),
                              QByteArray("{\"key\":\"Return\",\"modifiers\":[\"control\",\"shift\"]}")},
                             {QStringLiteral("OrrisHollows.togglePanelShortcut.v1"),
                              QByteArray("{\"key\":\"Space\",\"modifiers\":[\"control\",\"alt\"]}")},
                             {QStringLiteral("OrrisHollows.transientSamplesDismissed.v1"), true},
                             {QStringLiteral("OrrisHollows.promptVariableRecentValues.v1"), recent}};
    // Relies on encode succeeding; the benchmarks have no fallback text.
    return SettingsIniFormat::encode(values).value();
}

void BM_DecodeSettings(benchmark::State& state) {
    // Built once outside the timed loop, so only decoding is measured.
    const QByteArray text = typicalFile();
    for (auto _ : state) {
        SettingsIniFormat::Decoded decoded = SettingsIniFormat::decode(text);
        benchmark::DoNotOptimize(decoded);
    }
    // Gives a throughput. For example, 1,000 iterations of a 5,000-byte file count 5,000,000
    // bytes.
    state.SetBytesProcessed(state.iterations() * text.size());
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_DecodeSettings)->Unit(benchmark::kMicrosecond);

// The yardstick: a scratch folder of its own, the text written there, QSettings reading every key,
// the folder removed.
void BM_QSettingsOnScratchFile(benchmark::State& state) {
    const QByteArray text = typicalFile();
    for (auto _ : state) {
        QVariantMap values;
        {
            // Created inside the timed loop, so making and removing the folder is part of the
            // yardstick's cost. The XXXXXX suffix gives each iteration its own folder.
            const QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/orris-hollows-settings-XXXXXX"));
            const QString scratch = folder.filePath(QStringLiteral("settings.ini"));
            QFile file(scratch);
            // Short-circuits in order: an invalid folder is never opened, and a short write counts
            // as failure.
            if (!folder.isValid() || !file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
                state.SkipWithError("no scratch file");
                // Ends the measuring loop, since the remaining iterations would fail the same way.
                break;
            }
            // Flushes the written text before QSettings reads the file.
            file.close();
            // Declared after the folder, so it is destroyed before the folder and its file are
            // removed at the end of the block.
            const QSettings settings(scratch, QSettings::IniFormat);
            for (const QString& key : settings.allKeys()) {
                values.insert(key, settings.value(key));
            }
        }
        benchmark::DoNotOptimize(values);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_QSettingsOnScratchFile)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
