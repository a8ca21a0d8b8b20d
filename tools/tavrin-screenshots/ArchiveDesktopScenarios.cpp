// The archive list on a desktop: memos of several lines and a long one on one line each, the row's
// context menu, the keyboard's focus ring, no search result, and a wide window.
#include "SampleArchive.h"
#include "ScreenshotRegistry.h"

#include "Tavrin/Archive/RecordingsListView.h"
#include "Tavrin/Library/RecorderModel.h"

#include "Platform/testing/AudioFixtures.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

using Screenshots::Registration;
using Screenshots::ScenarioContext;

// Every registration in this file loads the recordings list screen.
const QUrl listScreen{QStringLiteral("qrc:/qt/qml/Tavrin/Archive/RecordingsListView.qml")};

using Screenshots::Sample;

// Eight recordings whose memos cover several lines, one long line, and no memo at all.
const Sample samples[] = {
    {"260601_114200_14.wav", 12, "장보기\n우유, 달걀\n빵"},
    {"260601_093000_13.wav", 95,
     "주간 회의 — 다음 주 발표 순서 정하기, 예산 검토, 일정 조율, 신규 채용 계획과 분기 목표 점검까지 한 번에 이야기한 녹음"},
    {"260531_181500_12.wav", 34, ""},
    {"260528_074000_11.wav", 7, "아침 산책 중 떠오른 아이디어"},
    {"260520_210000_10.wav", 61, ""},
    {"260415_133000_9.wav", 152, "회의록: 예산 검토와 일정 조율"},
    {"260402_090000_8.wav", 18, ""},
    {"260311_170500_7.wav", 43, ""},
};

// Hands the sample archive's list view to the screen as its viewModel property.
QVariantMap archiveWithMemos(ScenarioContext& context)
{
    return {{"viewModel", QVariant::fromValue<QObject*>(&Screenshots::sampleArchive(context, samples))}};
}

QQuickItem* rowOf(Tavrin::ViewWindow& view, int row)
{
    // Found by object name; the result stays null when there is no list or when itemAtIndex has no
    // item for that row.
    auto* list = view.rootObject()->findChild<QQuickItem*>(QStringLiteral("recordingList"));
    QQuickItem* item = nullptr;
    if (list)
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, row));
    return item;
}

void press(Tavrin::ViewWindow& view, int key)
{
    // Both the press and the release are delivered synchronously to the view's window.
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(view.window(), &down);
    QCoreApplication::sendEvent(view.window(), &up);
}

// The row's context menu, as a right click at `at` (row coordinates) opens it.
void openRowMenu(Tavrin::ViewWindow& view, int row, QPointF at)
{
    QQuickItem* item = rowOf(view, row);
    // Calls the row's QML function with row coordinates; a failure is only printed, and the
    // scenario still goes on.
    if (!item || !QMetaObject::invokeMethod(item, "contextMenuRequested", Q_ARG(double, at.x()), Q_ARG(double, at.y())))
        std::fprintf(stderr, "Could not open the menu of row %d\n", row);
}

Registration memoLines{{"archive", "memo-lines", listScreen, archiveWithMemos}};

// Opens the menu of the third row, which has an empty memo, at (150, 32) inside that row.
Registration contextMenu{{"archive", "context-menu", listScreen, archiveWithMemos, Tavrin::ViewWindow::phoneSize, 400,
                          [](Tavrin::ViewWindow& view) { openRowMenu(view, 2, QPointF(150, 32)); }}};

Registration focusRing{{"archive", "focus-ring", listScreen, archiveWithMemos, Tavrin::ViewWindow::phoneSize, 400,
                        [](Tavrin::ViewWindow& view) {
                            // The window is activated first so that the key presses below reach it
                            // and move the focus.
                            view.window()->requestActivate();
                            // Two tabs and then two downs move the focus ring.
                            for (int key : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Down, Qt::Key_Down})
                                press(view, key);
                        }}};

// The search text matches none of the sample memos, so the list shows its no-results state.
Registration noResults{{"archive", "no-results", listScreen, [](ScenarioContext& context) {
                            QVariantMap shown = archiveWithMemos(context);
                            qobject_cast<RecordingsListView*>(shown.value("viewModel").value<QObject*>())
                                ->setSearchText(QStringLiteral("없는 말"));
                            return shown;
                        }}};

// The same list in a 1280 × 800 window, with the other settings at their defaults.
Registration wide{{"archive", "wide", listScreen, archiveWithMemos, QSize(1280, 800)}};

} // namespace
