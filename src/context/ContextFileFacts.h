#pragma once

#include "model/AgentContext.h"
#include "model/environment/AppEnvironment.h"
#include "model/Localization.h"
#include "model/PromptModels.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// What matching asks the file system about a context: everything the answer depends on, so that
// two equal questions have the same answer until the disk changes. A value, asked on any thread.
struct ContextFileQuery {
    // The context with only what matching reads from it: the window title and the detected
    // workspace name only in an IDE, whose title may name a path.
    AgentContext context;
    // Each workspace's id, name and match paths; no prompts.
    QList<PromptWorkspace> workspaces;
    QString homePath;
    // Whether to look for a project file, and the trusted hashes a found one is checked against.
    bool projectConfigs = false;
    QHash<QString, QString> trustedConfigHashes;
    // The language of a project file's untitled prompts.
    AppLanguage language = AppLanguage::english;
    // Changes with every reload and trust: a project file is read again after either.
    quint64 projectGeneration = 0;
    // Changes each time the panel opens: a file changed since is seen then.
    quint64 round = 0;

    // Whether matching needs the file system for this context at all: a folder to resolve, or an
    // IDE whose title may name one.
    static bool needsFiles(const AgentContext& context);
    // The context as a query keeps it.
    static AgentContext keptContext(const AgentContext& context);
    // The workspaces as a query keeps them.
    static QList<PromptWorkspace> keptWorkspaces(const QList<PromptWorkspace>& workspaces);

    bool operator==(const ContextFileQuery& other) const = default;
};

// The file system's answer for a query. Found off the interface thread; matching reads only this.
struct ContextFileFacts {
    // The context's folder, normalised, when it is an existing directory.
    std::optional<QString> folder;
    // The project file that applies to the folder, whether its bytes are the trusted ones, and
    // its workspace when trusted and readable.
    std::optional<QString> projectConfigPath;
    bool projectConfigTrusted = false;
    std::optional<PromptWorkspace> projectWorkspace;
    // The first workspace whose match path holds the folder (symbolic links resolved).
    std::optional<QString> pathWorkspaceID;
    // In an IDE, the workspace the title's names or path point to.
    std::optional<QString> inferredWorkspaceID;

    // Reads the disk: runs on the background pool. The environment gives the home folder and the
    // faults of the files read.
    static ContextFileFacts find(const ContextFileQuery& query, const AppEnvironment& environment);

    bool operator==(const ContextFileFacts& other) const = default;
};
