#include "Tavrin/App/ContentView.h"

#include "Platform/Time/Scheduler.h"
#include "Platform/Preferences/UserDefaults.h"
#include "Prefs/Keys.h"

#include <QPointer>
#include <QVariantMap>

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
    connect(&securityEnabled_, &Prefs::ObservableBase::objectDidChange, this, &ContentView::redraw);
    redraw();
}

ContentView::~ContentView()
{
    lockScreen_.reset();
    lockScreenSecurity_.reset();
}

bool ContentView::showsLockScreen() const { return securityEnabled_.value() && !isAuthenticated_; }

QVariantList ContentView::tabs() const
{
    return {QVariantMap{{"symbol", "tray.full.fill"}, {"label", QStringLiteral("보관함")}},
            QVariantMap{{"symbol", "gearshape"}, {"label", QStringLiteral("설정")}}};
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
        archiveShown_ = false;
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

void ContentView::showArchive()
{
    const bool appearing = !archiveShown_;
    archiveShown_ = true;
    if (!recordingsList_)
        recordingsList_ = std::make_unique<RecordingsListView>(session_, nullptr, RecordingLoading::Background);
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
    if (phase != ScenePhase::Background)
        return;
    securityModel_.resetAuthentication();
    isAuthenticated_ = false;
    redraw();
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
