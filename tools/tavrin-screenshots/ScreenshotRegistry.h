#pragma once

#include "Platform/Time/ManualScheduler.h"
#include "Tavrin/Kit/ViewWindow.h"

#include <QObject>
#include <QSize>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <map>
#include <vector>

namespace Screenshots {

// What a scenario's builder gets: a fresh temporary home (XDG folders and preference store),
// virtual time installed as the current scheduler, and an owner for the objects it creates.
class ScenarioContext {
public:
    ScenarioContext();
    ~ScenarioContext();
    ScenarioContext(const ScenarioContext&) = delete;
    ScenarioContext& operator=(const ScenarioContext&) = delete;

    QObject& owner() { return owner_; }
    Platform::ManualScheduler& scheduler() { return scheduler_; }
    QString home() const { return home_.path(); }

private:
    QTemporaryDir home_;
    std::map<QByteArray, QByteArray> savedEnvironment_;
    Platform::ManualScheduler scheduler_;
    Platform::ScopedScheduler installed_{scheduler_};
    QObject owner_;
};

// One screen in one state: the builder puts the view model in that state and returns the view's
// initial properties. The picture is written as <screen>-<state>.png (<screen>.png without a state).
struct Scenario {
    QString screen;
    QString state;
    QUrl qml;
    std::function<QVariantMap(ScenarioContext&)> build;
    QSize size = Tavrin::ViewWindow::phoneSize;
    int settleMilliseconds = 400; // real time for animations and media before the picture
    // Input after the first frame, as a user would give it (keys, a right click); optional.
    std::function<void(Tavrin::ViewWindow&)> afterShow = nullptr;

    QString fileName() const { return (state.isEmpty() ? screen : screen + '-' + state) + ".png"; }
};

std::vector<Scenario>& registry();

// Adds a scenario at static initialisation: `static Screenshots::Registration kit{{...}};`
struct Registration {
    explicit Registration(Scenario scenario) { registry().push_back(std::move(scenario)); }
};

} // namespace Screenshots
