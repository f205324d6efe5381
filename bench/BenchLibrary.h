#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <random>
#include <vector>

// The prompt library the store benchmarks load: workspace files of review prompts, each with a
// variable, tags and a multi-line body of its own (no two texts alike, so none is shared).
namespace BenchLibrary {

// `withVariable` false leaves the variable out, for a prompt that a click copies at once.
inline QByteArray promptBlock(int number, bool withVariable = true) {
    const QByteArray n = QByteArray::number(number);
    return "  - id: \"prompt-" + n + "\"\n    title: \"Review module " + n +
           " before the release\"\n    group: \"Review " + QByteArray::number(number % 7) +
           "\"\n    agent: \"codex\"\n    tags:\n      - \"review\"\n      - \"release\"\n    text: |\n"
           "      Review module " +
           n + (withVariable ? " ({{ module | src/core }})" : "") +
           " for the coming release.\n"
           "      \n"
           "      1. List the public functions whose behaviour changed since the last tag.\n"
           "      2. Point out error paths that have no test, with the file and line.\n"
           "      3. Check that log lines never print file contents or home paths.\n"
           "      Answer in English, as a numbered list, without rewriting the code.\n\n";
}

// What the bodies of a library are: the review bodies above, alike but for a number (deflate
// shrinks them forty times), or prose: sentences of made-up words drawn by a fixed seed, the
// most used words the most often as in a language, which deflate about as well as English text
// does (2.6 times at level 1).
enum class Texts { review, prose };

class Prose {
public:
    Prose() {
        static const char* const syllables[] = {
            "re",   "view",  "mod",  "ule", "test", "er",   "ror",  "path", "file", "line", "func",  "tion",  "check",
            "log",  "call",  "ing",  "the", "a",    "and",  "of",   "to",   "in",   "with", "for",   "on",    "data",
            "set",  "get",   "val",  "ue",  "case", "type", "base", "run",  "time", "cod",  "ed",    "build", "pack",
            "age",  "ver",   "sion", "lay", "out",  "key",  "map",  "list", "par",  "se",   "form",  "at",    "load",
            "save", "state", "user", "ask", "fix",  "bug",  "note", "show", "hide", "step", "clean", "read",  "write"};
        const int lengths[] = {1, 1, 2, 2, 2, 3, 3, 4};
        std::vector<double> weights;
        while (m_words.size() < 3000) {
            QByteArray word;
            for (int i = lengths[m_random() % 8]; i > 0; --i) {
                word += syllables[m_random() % std::size(syllables)];
            }
            if (std::find(m_words.begin(), m_words.end(), word) == m_words.end()) {
                m_words.push_back(word);
                weights.push_back(1.0 / std::pow(double(m_words.size()), 0.8));
            }
        }
        m_pick = std::discrete_distribution<int>(weights.begin(), weights.end());
    }

    // Three to eight sentences of six to eighteen words, one line each, indented for a literal block.
    QByteArray paragraph() {
        QByteArray text;
        for (int sentence = 3 + int(m_random() % 6); sentence > 0; --sentence) {
            QByteArray line;
            for (int word = 6 + int(m_random() % 13); word > 0; --word) {
                line += (line.isEmpty() ? "" : " ") + m_words[size_t(m_pick(m_random))];
            }
            line[0] = char(std::toupper(static_cast<unsigned char>(line[0])));
            text += "      " + line + ".\n";
        }
        return text;
    }

private:
    std::mt19937 m_random{1};
    std::vector<QByteArray> m_words;
    std::discrete_distribution<int> m_pick;
};

inline QByteArray prosePromptBlock(int number, Prose& prose) {
    const QByteArray n = QByteArray::number(number);
    return "  - id: \"prompt-" + n + "\"\n    title: \"Review module " + n +
           " before the release\"\n    group: \"Review " + QByteArray::number(number % 7) +
           "\"\n    agent: \"codex\"\n    tags:\n      - \"review\"\n      - \"release\"\n    text: |\n" +
           prose.paragraph() + "\n";
}

// Workspace files of at most 1 MB in the home's data folder; returns the bytes written.
inline qint64 writeWorkspaceFiles(qint64 totalBytes, const QString& home, Texts texts = Texts::review) {
    Prose prose;
    const QString folder = QDir(home).filePath(".orris-hollows/workspaces");
    QDir().mkpath(folder);
    qint64 written = 0;
    int prompts = 0;
    for (int file = 0; written < totalBytes; ++file) {
        QByteArray content = "workspace:\n  name: \"Workspace " + QByteArray::number(file) +
                             "\"\n  match_paths:\n    - \"/home/dev/src/project-" + QByteArray::number(file) +
                             "\"\n\nprompts:\n";
        while (content.size() < std::min<qint64>(1'000'000, totalBytes - written)) {
            content += texts == Texts::prose ? prosePromptBlock(prompts++, prose) : promptBlock(prompts++);
        }
        QFile out(QDir(folder).filePath(QStringLiteral("workspace-%1.yaml").arg(file)));
        if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size()) {
            std::abort();
        }
        written += content.size();
    }
    return written;
}

} // namespace BenchLibrary
