#include "Tavrin/Library/RecordingFile.h"

#include <QHash>

#include <gtest/gtest.h>

// A recording's file stands in for its URL: the same URL comes back, it compares and hashes as the
// URL would, and its parts read as the URL's.
TEST(RecordingFileTest, StandsInForTheUrlItWasMadeFrom)
{
    const QUrl urls[] = {
        QUrl::fromLocalFile("/archive/240501_093000_1.m4a"),
        QUrl::fromLocalFile("/240501_093000_2.wav"),
        QUrl::fromLocalFile("/archive/with space/녹음 3.wav"),
        QUrl::fromLocalFile("relative.wav"),
        QUrl("https://example.org/song.mp3"),
        QUrl(),
    };
    for (const QUrl& url : urls) {
        SCOPED_TRACE(url.toString().toStdString());
        const RecordingFile file(url);
        EXPECT_EQ(file.toUrl(), url);
        EXPECT_EQ(QUrl(file), url);
        EXPECT_EQ(file.toLocalFile(), url.toLocalFile());
        EXPECT_EQ(file.fileName(), url.fileName());
        EXPECT_EQ(file.isLocalFile(), url.isLocalFile());
        EXPECT_TRUE(file == url);
        EXPECT_TRUE(url == file);
        EXPECT_EQ(file, RecordingFile(file.toUrl()));
    }
    EXPECT_FALSE(RecordingFile(urls[0]) == urls[1]);
    EXPECT_FALSE(RecordingFile(QUrl::fromLocalFile("/a/x.wav")) == RecordingFile(QUrl::fromLocalFile("/b/x.wav")));
}

TEST(RecordingFileTest, AFolderAndNameEqualTheUrlOfTheirPath)
{
    const QString folder = QStringLiteral("/data/archive");
    const RecordingFile file(folder, QStringLiteral("240501_093000_1.m4a"));
    const QUrl url = QUrl::fromLocalFile("/data/archive/240501_093000_1.m4a");
    EXPECT_TRUE(file == url);
    EXPECT_EQ(file.toLocalFile(), url.toLocalFile());
    QHash<RecordingFile, double> lengths{{file, 3.0}};
    EXPECT_EQ(lengths.value(url), 3.0); // looked up by the URL
}
