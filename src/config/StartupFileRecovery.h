#pragma once

#include "model/environment/AppEnvironment.h"

#include <QString>

// Tidies the data folder at start, before the first load, after a run that ended in the middle
// of a write or a deletion. It does its full work only while this process holds the instance lock
// of the data folder (InstanceLock), so no other instance can be in the middle of a write then;
// where that lock cannot be taken at all, it works cautiously (see run()).
// - A new content that never replaced its target is removed.
// - A guarded save killed between swapping its file in and swapping a refused file back leaves
//   the displaced file under the swap name: a file the save would have replaced goes, a refused
//   one is swapped back over the save's own file. When neither can be told (the target changed
//   since), nothing is removed: the displaced file is kept under a kept-copy name (KeptCopyName),
//   which the loader reports as a configuration issue naming it.
// - A workspace file moved aside by a deletion that did not finish is put back, under its whole
//   name also when a long id had it moved into a folder of its own.
// Logs counts only, never names.
class StartupFileRecovery {
public:
    struct Counts {
        int removedTemporaryFiles = 0;
        int restoredWorkspaceFiles = 0;
        int restoredRefusedEdits = 0; // files put back over a save that would have been refused
        int keptCopies = 0;           // files kept because it could not be told whose they are
        int failures = 0;             // files that could be neither removed nor put back; they stay as they are
        bool skipped = false;         // another process holds the instance lock: nothing was touched
        bool cautious = false;        // the lock could not be taken: nothing was removed or replaced
        // Files that may hold someone's text and are still under a hidden name no load shows,
        // because they could be neither put back nor kept under a kept-copy name.
        QStringList unrecoveredFiles;

        bool operator==(const Counts& other) const = default;
    };

    // Looks in the data folder and its "workspaces" folder, not deeper and not through links.
    // Takes the instance lock first (see InstanceLock) and does nothing while another process
    // holds it. When the lock cannot be taken at all (a read-only folder, a file system without
    // locks), it works cautiously: it removes and replaces nothing, puts isolated workspace files
    // back only where nothing is, and moves a displaced file that may be someone's only copy of
    // their text to a kept-copy name.
    static Counts run(const AppEnvironment& environment);
};
