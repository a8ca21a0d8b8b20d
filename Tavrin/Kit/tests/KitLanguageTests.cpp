// The kit's own words (defaults of controls, menus, dialogs, the gallery) in Korean and English.
#include "Tavrin/Kit/tests/QmlHarness.h"

#include <QCoreApplication>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTranslator>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Every control whose own texts are the kit's; popups hold their items closed too.
constexpr char everyOwnText[] = R"(
import QtQuick
import Tavrin.Kit
Item {
    width: 390; height: 844
    SearchField { width: 300 }
    SwipeRow { y: 60; width: 390; height: 60 }
    AppTabBar { y: 700; width: 390; tabs: [] }
    Sheet { open: true; accessibleName: "sheet" }
    TextEdit { id: edit; y: 200; width: 200; height: 40 }
    TextEditMenu { editor: edit }
    SaveFileDialog {}
}
)";

// The strings an item shows or gives screen readers.
QStringList shownTexts(QObject* object)
{
    // Collects the non-empty string values of the listed properties; a property the object lacks
    // yields an invalid QVariant, which the type check skips.
    QStringList texts;
    for (const char* property : {"text", "placeholderText", "title", "description", "actionText", "placeholder",
                                 "accessibleName"}) {
        const QVariant value = object->property(property);
        if (value.typeId() == QMetaType::QString && !value.toString().isEmpty())
            texts.append(value.toString());
    }
    // Items also contribute their accessible name, which screen readers read even where no listed
    // property holds it.
    if (auto* item = qobject_cast<QQuickItem*>(object))
        if (const QString name = Testing::QmlHarness::accessibleName(item); !name.isEmpty())
            texts.append(name);
    return texts;
}

QStringList allTexts(QObject* root)
{
    QStringList texts = shownTexts(root);
    for (QObject* child : root->findChildren<QObject*>())
        texts += shownTexts(child);
    // Objects under the window are searched too, which reaches anything parented to the window
    // instead of to the root item.
    if (auto* item = qobject_cast<QQuickItem*>(root); item && item->window())
        for (QObject* child : item->window()->findChildren<QObject*>())
            texts += shownTexts(child);
    // Duplicates arise because the root is reached twice and because names often equal texts.
    texts.removeDuplicates();
    return texts;
}

QStringList withHangul(const QStringList& texts)
{
    // The ranges cover the Hangul Jamo, Hangul Compatibility Jamo and Hangul Syllables blocks, so
    // any Korean letter marks a string.
    static const QRegularExpression hangul(QStringLiteral("[\\x{1100}-\\x{11FF}\\x{3130}-\\x{318F}\\x{AC00}-\\x{D7AF}]"));
    return texts.filter(hangul);
}

class KitLanguage : public ::testing::Test {
protected:
    // Writes the QML into the temporary directory as View.qml and loads it through a file URL.
    void loadText(const char* qml)
    {
        ASSERT_TRUE(dir.isValid());
        QFile file(dir.filePath("View.qml"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(qml);
        file.close();
        ASSERT_TRUE(harness.load(QUrl::fromLocalFile(file.fileName()).toString())) << harness.errorString().toStdString();
    }
    void english()
    {
        // The translator is created anew on each call and owned by the fixture, which keeps it
        // alive while it is installed.
        translator = std::make_unique<QTranslator>();
        ASSERT_TRUE(translator->load(QStringLiteral(":/i18n/tavrin_kit_en.qm")));
        QCoreApplication::installTranslator(translator.get());
    }
    // The translator is removed before members are destroyed; member order then destroys the
    // harness first, then the directory holding View.qml, then the translator.
    void TearDown() override
    {
        if (translator)
            QCoreApplication::removeTranslator(translator.get());
    }

    std::unique_ptr<QTranslator> translator;
    QTemporaryDir dir;
    Testing::QmlHarness harness;
};

} // namespace

TEST_F(KitLanguage, ControlsSpeakKoreanWithoutATranslator)
{
    loadText(everyOwnText);
    const QStringList texts = allTexts(harness.root());
    // With no translator installed, the kit's source strings are Korean.
    for (const char* expected : {"검색", "검색어 지우기", "삭제", "탭 막대", "닫기", "잘라내기", "복사", "붙여넣기",
                                 "모두 선택", "취소", "저장", "이름", "파일 이름", "상위 폴더"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
}

TEST_F(KitLanguage, ControlsSpeakEnglishWithItsTranslation)
{
    // The translator is installed before loading, so the strings are translated as the controls
    // are created.
    english();
    loadText(everyOwnText);
    const QStringList texts = allTexts(harness.root());
    // Comparing against an empty list makes a failure print every string that still contains
    // Hangul.
    EXPECT_EQ(withHangul(texts), QStringList());
    for (const char* expected : {"Search", "Clear search", "Delete", "Tab bar", "Close", "Cut", "Copy", "Paste",
                                 "Select all", "Cancel", "Save", "Name", "File name", "Up"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
}

TEST_F(KitLanguage, TheGalleryHasNoKoreanLeftInEnglish)
{
    english();
    ASSERT_TRUE(harness.load("KitGallery.qml")) << harness.errorString().toStdString();
    // Opening the alert and the sheet makes their texts exist, so they are included in the
    // collected texts.
    harness.root()->setProperty("alertOpen", true);
    harness.root()->setProperty("sheetOpen", true);
    const QStringList texts = allTexts(harness.root());
    EXPECT_EQ(withHangul(texts), QStringList());
    // The exact status line at start, with the search part empty between its two spaces.
    EXPECT_TRUE(texts.contains("Presses: 0 · Icons: 0 · Search:  · Last: None")) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains("Recording 12\nThis cannot be undone: a deleted recording cannot be recovered."));
}
