#include "Tavrin/App/ContentView.h"

#include "Tavrin/Lock/RelockDelay.h"

#include "Platform/Desktop/SessionMonitor.h"
#include "Platform/Time/Scheduler.h"
#include "Platform/Preferences/UserDefaults.h"
#include "Prefs/Keys.h"

#include <QPointer>
#include <QWindow>
#include <QVariantMap>

#include <utility>

namespace {

const QString visitsKey = QStringLiteral("numberOfVisits");
const QString eventsKey = QStringLiteral("numberOfEvents");
const QString firstLaunchKey = QStringLiteral("firstLaunchDate");
constexpr qint64 reviewThreshold = 5;
constexpr double threeDays = 259200;

} // namespace

ContentView::ContentView(Platform::WatchSession* session, ReviewRequest requestReview, SettingsFactory makeSettings,
                         QObject* parent)
    : QObject(parent),
      session_(session),
      requestReview_(std::move(requestReview)),
      makeSettings_(std::move(makeSettings)),
      securityEnabled_(Prefs::Keys::security_enabled())
{
    connect(&securityEnabled_, &Prefs::ObservableBase::objectDidChange, this, &ContentView::securityEnabledChanged);
    redraw();
}

ContentView::~ContentView()
{
    sessionMonitor_.reset();
    lockScreen_.reset();
    lockScreenSecurity_.reset();
}

bool ContentView::showsLockScreen() const { return securityEnabled_.value() && !isAuthenticated_; }

QVariantList ContentView::tabs() const
{
    return {QVariantMap{{"symbol", "tray.full.fill"}, {"label", tr("보관함")}},
            QVariantMap{{"symbol", "gearshape"}, {"label", tr("설정")}}};
}

void ContentView::setSelectedTab(int tab)
{
    if (tab == selectedTab_ || tab < 0 || tab > 1)
        return;
    selectedTab_ = tab;
    emit selectedTabChanged();
}

void ContentView::redraw()
{
    if (showsLockScreen()) {
        if (std::exchange(archiveShown_, false))
            dismissPresentations(); // before the lock screen shows, nothing of the archive stays open
        if (!lockScreen_) {
            // Each lock screen gets a security model of its own.
            lockScreenSecurity_ = std::make_unique<SecurityModel>();
            QPointer<ContentView> self(this);
            lockScreen_ = std::make_unique<AuthenticationView>(lockScreenSecurity_.get(), [self](bool authenticated) {
                if (self)
                    self->setAuthenticated(authenticated);
            });
        }
        emit contentChanged();
        return;
    }
    if (lockScreen_) {
        lockScreen_.release()->deleteLater();
        lockScreenSecurity_.release()->deleteLater();
    }
    showArchive();
}

void ContentView::securityEnabledChanged()
{
    // The lock switched on from the open archive (a finished set-up, the switch) leaves this run
    // unlocked: the user at the window just proved the passcode or chose the lock. It comes back
    // the next time the app goes to the background.
    if (securityEnabled_.value() && archiveShown_)
        isAuthenticated_ = true;
    redraw();
}

void ContentView::dismissPresentations()
{
    if (recordingsList_) {
        // Closing the detail closes its share sheet, which removes the exported copy.
        recordingsList_->cancelDelete();
        recordingsList_->dismissGuide();
        recordingsList_->dismissDetail();
    }
    if (settings_)
        QMetaObject::invokeMethod(settings_, "dismissPresentations");
}

void ContentView::showArchive()
{
    const bool appearing = !archiveShown_;
    archiveShown_ = true;
    if (!recordingsList_)
        recordingsList_ = std::make_unique<RecordingsListView>(session_, nullptr, RecordingLoading::Background,
                                                               FirstScreenSnapshot::defaultFile());
    if (!settings_ && makeSettings_)
        settings_ = makeSettings_(this);
    emit contentChanged();
    if (appearing)
        reviewCheck();
}

void ContentView::setAuthenticated(bool authenticated)
{
    if (authenticated == isAuthenticated_)
        return;
    isAuthenticated_ = authenticated;
    redraw();
}

void ContentView::reviewCheck()
{
    auto& defaults = Platform::UserDefaults::standard();
    const qint64 visits = defaults.integerForKey(visitsKey);
    const qint64 events = defaults.integerForKey(eventsKey);
    defaults.setInteger(visits + 1, visitsKey);
    const double now = Platform::secondsSince1970(Platform::Scheduler::current().now());
    const double firstLaunch = defaults.doubleForKey(firstLaunchKey);
    const bool ask = visits >= reviewThreshold || (events >= reviewThreshold && now - firstLaunch >= threeDays);
    if (!ask)
        return;
    requestReview_();
    defaults.setInteger(0, visitsKey);
    defaults.setInteger(0, eventsKey);
}

void ContentView::setScenePhase(ScenePhase phase)
{
    if (phase == ScenePhase::Active) {
        ++unfocusedRound_; // back in time: the pending re-lock is off
        return;
    }
    if (phase == ScenePhase::Inactive) {
        lockAfterDelay();
        return;
    }
    securityModel_.resetAuthentication();
    isAuthenticated_ = false;
    // A lock screen still shown (entering, checking or fading out) starts over: its pending
    // unlock is cancelled and its entry cleared.
    if (lockScreenSecurity_)
        lockScreenSecurity_->resetAuthentication();
    if (lockScreen_ && showsLockScreen())
        lockScreen_->relock();
    redraw();
}

// The window lost the focus: the lock comes back after the chosen delay unless the focus returns
// first. Desktops that never report a minimise still lock this way.
void ContentView::lockAfterDelay()
{
    if (!securityEnabled_.value() || showsLockScreen())
        return; // nothing to lock, or already locked (an entry being typed is kept)
    const qint64 delay = RelockDelay::seconds();
    if (delay <= 0) {
        setScenePhase(ScenePhase::Background);
        return;
    }
    const quint64 round = ++unfocusedRound_;
    QPointer<ContentView> self(this);
    Platform::Scheduler::current().mainAsyncAfter(double(delay), [self, round] {
        if (self && self->unfocusedRound_ == round)
            self->setScenePhase(ScenePhase::Background);
    });
}

ContentView::ScenePhase ContentView::scenePhase(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive:
        return ScenePhase::Active;
    case Qt::ApplicationInactive:
        return ScenePhase::Inactive;
    default:
        return ScenePhase::Background;
    }
}

void ContentView::followWindow(QWindow* window)
{
    if (!window)
        return;
    connect(window, &QWindow::visibilityChanged, this, [this](QWindow::Visibility visibility) {
        if (visibility == QWindow::Minimized || visibility == QWindow::Hidden)
            setScenePhase(ScenePhase::Background);
    });
}

void ContentView::followSession(Platform::SessionMonitor* monitor)
{
    connect(monitor, &Platform::SessionMonitor::triggered, this,
            [this](Platform::SessionMonitor::Trigger) { setScenePhase(ScenePhase::Background); });
}

void ContentView::followDesktop(QWindow* window)
{
    followWindow(window);
    sessionMonitor_ = std::make_unique<Platform::SessionMonitor>();
    followSession(sessionMonitor_.get());
    sessionMonitor_->start();
}
