#pragma once

#include "Platform/Desktop/SceneGraphBackend.h"

#include <memory>
#include <optional>

// Picks the scene graph back end of the app's windows. Made before the application object, so the
// renderer is found (from the cache or in a child process) while the application starts; `apply`
// then decides and sets it, before the first Qt Quick window.
class SceneGraphSetup {
public:
    // `commandLine`: what --renderer named, if anything.
    explicit SceneGraphSetup(std::optional<Platform::SceneGraphBackend> commandLine);
    ~SceneGraphSetup();
    SceneGraphSetup(const SceneGraphSetup&) = delete;
    SceneGraphSetup& operator=(const SceneGraphSetup&) = delete;

    Platform::SceneGraphChoice apply();

    // The Qt platform the application will start on, as far as the environment tells beforehand.
    static QString expectedPlatform();

private:
    std::optional<Platform::SceneGraphBackend> commandLine_;
    std::unique_ptr<Platform::RendererProbe> probe_;
};
