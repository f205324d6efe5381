#pragma once

#include <QString>

#include <functional>

// Shows a file in the desktop's file manager.
class FileRevealer {
public:
    virtual ~FileRevealer() = default;
    // `failed` is called on the main thread when the file's folder could not be shown at all, so
    // that the caller can say so; never when it was shown.
    virtual void reveal(const QString& path, std::function<void()> failed) = 0;
};

// The freedesktop FileManager1 ShowItems call; without a file manager that answers it, the
// folder is opened with the desktop's default handler (xdg-open). Both fail when the desktop has
// neither a file manager nor a handler for folders.
class DesktopFileRevealer final : public FileRevealer {
public:
    void reveal(const QString& path, std::function<void()> failed) override;
};
