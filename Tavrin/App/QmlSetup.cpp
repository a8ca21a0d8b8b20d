/*
 * Prepares QML engines for the app's views: the process-wide part (Basic Controls style, icon,
 * text and emoji fonts, application font, C++ types and singletons under the native module) runs
 * only on the first call, while every engine passed to prepare gets the qrc root as an import
 * path. The process-wide singletons are handed to QML with C++ ownership, so every engine shares
 * one instance and no engine deletes it.
 */
#include "Tavrin/App/QmlSetup.h"

#include "Tavrin/Archive/AmbienceVid.h"
#include "Tavrin/Archive/VideoFramePainter.h"
#include "Tavrin/Lock/AuthenticationView.h"
#include "Tavrin/App/ContentView.h"
#include "Tavrin/Archive/GuideView.h"
#include "Tavrin/Archive/NowPlayingView.h"
#include "Tavrin/Settings/MailView.h"
#include "Tavrin/Settings/SyncSetupView.h"
#include "Tavrin/Lock/NumericPadView.h"
#include "Tavrin/Lock/PasscodeDotsView.h"
#include "Tavrin/Lock/PasscodeSetupView.h"
#include "Tavrin/Archive/RecordingDetailView.h"
#include "Tavrin/Archive/RecordingListModel.h"
#include "Tavrin/Archive/RecordingsListView.h"
#include "Tavrin/Lock/SecurityModel.h"
#include "Tavrin/Settings/SettingsView.h"
#include "Tavrin/Archive/ShareSheet.h"
#include "Tavrin/Kit/InputMode.h"
#include "Tavrin/Kit/Symbols.h"
#include "Platform/Preferences/UserDefaults.h"
#include "Prefs/PreferencesStatus.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickStyle>

#include <cstdio>

namespace Tavrin::QmlSetup {

namespace {

constexpr const char* textFamily = "Noto Sans CJK KR";
constexpr const char* emojiFamily = "Noto Color Emoji";
constexpr int bodyPixelSize = 17;

// A missing family is only reported on stderr, naming the package that provides it; setup goes on
// without it.
void requireFamily(const QString& family, const char* package)
{
    if (!QFontDatabase::families().contains(family))
        std::fprintf(stderr, "Font not found: %s (Debian package %s)\n", qPrintable(family), package);
}

void loadFonts()
{
    // The icon font is loaded from its file only when no installed family already has its name;
    // addApplicationFont returns -1 on failure, which is only reported.
    if (!QFontDatabase::families().contains(Symbols::fontFamily())
        && QFontDatabase::addApplicationFont(Symbols::fontPath()) < 0)
        std::fprintf(stderr, "Could not load the icon font %s\n", qPrintable(Symbols::fontPath()));
    requireFamily(textFamily, "fonts-noto-cjk");
    requireFamily(emojiFamily, "fonts-noto-color-emoji");

    // The text family comes first and the emoji family second, so characters the text font lacks,
    // such as emoji, are looked up in the second family.
    QFont font;
    font.setFamilies({textFamily, emojiFamily});
    font.setPixelSize(bodyPixelSize);
    QGuiApplication::setFont(font);
}

void registerTypes()
{
    qmlRegisterSingletonType<Symbols>(nativeModule, 1, 0, "Symbols",
                                      [](QQmlEngine*, QJSEngine*) -> QObject* { return new Symbols; });
    InputMode::instance(); // follows input from now on, before any view asks
    qmlRegisterSingletonType<InputMode>(nativeModule, 1, 0, "InputMode", [](QQmlEngine*, QJSEngine*) -> QObject* {
        // With C++ ownership no engine deletes the shared instance when it is torn down; each
        // engine gets the same object.
        QJSEngine::setObjectOwnership(&InputMode::instance(), QJSEngine::CppOwnership);
        return &InputMode::instance();
    });

    qmlRegisterSingletonType<Prefs::PreferencesStatus>(nativeModule, 1, 0, "PreferencesStatus", [](QQmlEngine*, QJSEngine*) -> QObject* {
        // Made once, on the first request from any engine, and kept for the whole process.
        static auto* status = new Prefs::PreferencesStatus(Platform::UserDefaults::standard());
        QJSEngine::setObjectOwnership(status, QJSEngine::CppOwnership);
        return status;
    });

    // App lock: the views get their view models from C++.
    const QString madeInCpp = QStringLiteral("created by the app, not by QML");
    // Uncreatable types can be used as property types and their members read in QML, but QML
    // cannot instantiate them; the string is the error it reports on an attempt.
    qmlRegisterUncreatableType<SecurityModel>(nativeModule, 1, 0, "SecurityModel", madeInCpp);
    qmlRegisterUncreatableType<NumericPadView>(nativeModule, 1, 0, "NumericPadView", madeInCpp);
    qmlRegisterUncreatableType<PasscodeDotsView>(nativeModule, 1, 0, "PasscodeDotsView", madeInCpp);
    qmlRegisterUncreatableType<AuthenticationView>(nativeModule, 1, 0, "AuthenticationView", madeInCpp);
    qmlRegisterUncreatableType<PasscodeSetupView>(nativeModule, 1, 0, "PasscodeSetupView", madeInCpp);
}

void registerSettingsTypes()
{
    // The settings tab's view model and the support mail.
    qmlRegisterUncreatableType<SettingsView>(nativeModule, 1, 0, "SettingsView", QStringLiteral("made by the root screen"));
    qmlRegisterUncreatableType<MailView>(nativeModule, 1, 0, "MailView", QStringLiteral("made by the settings screen"));
    // Unlike the other settings types, QML creates this one itself, under the name
    // SyncSetupViewModel.
    qmlRegisterType<SyncSetupView>(nativeModule, 1, 0, "SyncSetupViewModel");
}

void registerRootTypes()
{
    qmlRegisterUncreatableType<ContentView>(nativeModule, 1, 0, "ContentView", QStringLiteral("made by the app"));
}

void registerArchiveTypes()
{
    // The archive's screens: view models come from C++, the looping video is made in QML.
    const QString madeInCpp = QStringLiteral("made by the app, not in QML");
    // QML knows these types by the registered names with the Model suffix, not by their C++ class
    // names.
    qmlRegisterUncreatableType<RecordingsListView>(nativeModule, 1, 0, "RecordingsListViewModel", madeInCpp);
    qmlRegisterUncreatableType<RecordingListModel>(nativeModule, 1, 0, "RecordingListModel", madeInCpp);
    qmlRegisterUncreatableType<RecordingDetailView>(nativeModule, 1, 0, "RecordingDetailViewModel", madeInCpp);
    qmlRegisterUncreatableType<WaveformView>(nativeModule, 1, 0, "WaveformViewModel", madeInCpp);
    qmlRegisterUncreatableType<PlaybackSpeed>(nativeModule, 1, 0, "PlaybackSpeedModel", madeInCpp);
    qmlRegisterUncreatableType<ShareSheet>(nativeModule, 1, 0, "ShareSheetModel", madeInCpp);
    qmlRegisterUncreatableType<GuideView>(nativeModule, 1, 0, "GuideViewModel", madeInCpp);
    qmlRegisterUncreatableType<NowPlayingView>(nativeModule, 1, 0, "NowPlayingViewModel", madeInCpp);
    qmlRegisterType<AmbienceVid>(nativeModule, 1, 0, "AmbienceVid");
    qmlRegisterType<VideoFramePainter>(nativeModule, 1, 0, "VideoFramePainter");
}

void prepareProcess()
{
    // Repeated calls, one for each engine made in the process, skip loading the fonts and
    // registering the types again.
    static bool done = false;
    if (done)
        return;
    done = true;
    // The style has to be chosen before any QML that imports Qt Quick Controls is loaded.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    loadFonts();
    registerTypes();
    registerRootTypes();
    registerArchiveTypes();
    registerSettingsTypes();
}

} // namespace

void prepare(QQmlEngine& engine)
{
    prepareProcess();
    // Runs for each engine, since an import path belongs to one engine and not to the process.
    engine.addImportPath(QStringLiteral("qrc:/"));
}

} // namespace Tavrin::QmlSetup
