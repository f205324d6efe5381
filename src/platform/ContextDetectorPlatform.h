#pragma once

#include "context/ContextDetector.h"

#include <QPointer>

#include <functional>

// The detector's platform seam served by a providers object of the windowing platform (one with
// frontmostApplication, frontWindowTitle and observeActivations). The functions hold the object
// weakly: once it is gone they answer nothing.
template <class Providers> ContextDetector::Platform contextDetectorPlatform(Providers* providers) {
    QPointer<Providers> self(providers);
    ContextDetector::Platform platform;
    platform.frontmostApplicationProvider = [self] {
        return self ? self->frontmostApplication() : ContextDetector::FrontmostApplication{};
    };
    platform.windowTitleReader = [self] {
        return self ? self->frontWindowTitle() : ContextDetector::WindowTitleRead{};
    };
    platform.activationSource =
        [self](std::function<void()> onActivated) -> ContextDetector::ActivationObserverRegistration {
        if (!self) {
            return [] {};
        }
        return self->observeActivations(std::move(onActivated));
    };
    return platform;
}
