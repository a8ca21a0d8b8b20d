#pragma once

#include "Tavrin/Lock/AuthenticationView.h"
#include "Tavrin/Archive/RecordingsListView.h"
#include "Tavrin/App/ReviewRequest.h"
#include "Tavrin/Lock/SecurityModel.h"

#include "Prefs/Observable.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariantList>

#include <memory>

class QWindow;

namespace Platform {
class SessionMonitor;
class WatchSession;
}

// The root screen: the lock screen while the app lock is on and the user has not unlocked in this
// run, otherwise the archive's two tabs. Going to the background locks again.
class ContentView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the app")
    Q_PROPERTY(bool showsLockScreen READ showsLockScreen NOTIFY contentChanged)
    Q_PROPERTY(AuthenticationView* lockScreen READ lockScreen NOTIFY contentChanged)
    Q_PROPERTY(RecordingsListView* recordingsList READ recordingsList NOTIFY contentChanged)
    Q_PROPERTY(QObject* settings READ settings NOTIFY contentChanged)
    Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)
    Q_PROPERTY(int selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged)

public:
    enum class ScenePhase { Active, Inactive, Background };
    // Builds the settings tab's view model; none leaves the tab empty.
    using SettingsFactory = std::function<QObject*(QObject* parent)>;

    ContentView(Platform::WatchSession* session, ReviewRequest requestReview = desktopReviewRequest(),
                SettingsFactory makeSettings = {}, QObject* parent = nullptr);
    ~ContentView() override;

    bool showsLockScreen() const;
    AuthenticationView* lockScreen() const { return lockScreen_.get(); }
    RecordingsListView* recordingsList() const { return recordingsList_.get(); }
    QObject* settings() const { return settings_; }
    QVariantList tabs() const;
    int selectedTab() const { return selectedTab_; }
    void setSelectedTab(int tab);
    bool isAuthenticated() const { return isAuthenticated_; }
    SecurityModel& securityModel() { return securityModel_; }

    // Background locks at once; Inactive (no window of the app has the focus) locks after the
    // delay chosen in the settings (RelockDelay), unless Active comes first.
    void setScenePhase(ScenePhase phase);
    static ScenePhase scenePhase(Qt::ApplicationState state);

    // A desktop has no background phase of its own. These count as going to the background: the
    // window minimised or hidden, the session locked, the system going to sleep.
    void followWindow(QWindow* window);
    void followSession(Platform::SessionMonitor* monitor);
    // Follows the window and a session monitor of its own on the system and session buses.
    void followDesktop(QWindow* window);

signals:
    void contentChanged();
    void selectedTabChanged();

private:
    void redraw();
    void securityEnabledChanged();
    void lockAfterDelay();
    void showArchive();
    void reviewCheck();
    void setAuthenticated(bool authenticated);
    void dismissPresentations();

    Platform::WatchSession* session_;
    ReviewRequest requestReview_;
    SettingsFactory makeSettings_;
    SecurityModel securityModel_;
    Prefs::Observable<bool> securityEnabled_;
    bool isAuthenticated_ = false;
    std::unique_ptr<AuthenticationView> lockScreen_;
    std::unique_ptr<SecurityModel> lockScreenSecurity_;
    std::unique_ptr<RecordingsListView> recordingsList_;
    QObject* settings_ = nullptr;
    std::unique_ptr<Platform::SessionMonitor> sessionMonitor_;
    bool archiveShown_ = false;
    quint64 unfocusedRound_ = 0;
    int selectedTab_ = 0;
};
