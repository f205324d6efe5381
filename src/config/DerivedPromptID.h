#pragma once

#include <QString>

// The id of a prompt written without one. It is the same at every load of the same file, so what
// is kept under a prompt's id (its usage) outlives reloads and restarts, and nothing is written
// into the user's file for it. A name-based UUID (version 5, SHA-1) of the file, the title as
// written and the number of earlier prompts of that file with the same title, in the upper-case
// form of the random ids the app makes, which the writer saves and every reader takes.
namespace DerivedPromptID {

// `file` names the file the same way wherever the home folder is: the path inside the data folder
// for its own files, the full path for a project's file. `title` is empty for an untitled prompt.
QString make(const QString& file, const QString& title, qsizetype occurrence);

} // namespace DerivedPromptID
