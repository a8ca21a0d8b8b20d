/*
 * Tests RecordingIntake's static helpers one at a time: fileNameProblem's name rules,
 * moveWithoutReplacing with the injected no-replace rename and its fallbacks, recoverStaged's
 * filing of staged transfers, and acceptedName's decision on metadata and content. The helpers are
 * called directly on temporary folders from Testing::TemporaryHome, with no model involved. Each
 * parameterised case carries a label that becomes its gtest case name. The rename is swapped
 * through setRenameNoReplace, which returns the previous function so that each test can put it
 * back.
 */
#include "Tavrin/Library/RecordingIntake.h"

#include "Platform/testing/AudioFixtures.h"
#include "Platform/testing/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

// Writes content to path, making parent folders first, and returns the path, so a file can be
// staged and passed in one expression.
QString writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

// Reads a whole file; gives empty bytes when the file cannot be opened.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// One name, with whether fileNameProblem should accept it; label becomes the gtest case name.
struct NameCase {
    const char* label;
    QString name;
    bool accepted;
};

class FileNames : public ::testing::TestWithParam<NameCase> {};

} // namespace

TEST_P(FileNames, UnsafeNamesAreRefusedWithAReason)
{
    // An empty optional means the name is acceptable; otherwise it holds the reason.
    const auto problem = RecordingIntake::fileNameProblem(GetParam().name);
    EXPECT_EQ(!problem.has_value(), GetParam().accepted) << problem.value_or(QString()).toStdString();
    if (problem) {
        EXPECT_FALSE(problem->contains('\n')) << "the reason itself stays on one console line";
    }
}

// The length limit sits at 255: 256 a's are refused, while 251 a's plus .wav, 255 in all, pass.
// U+001F and U+007F are refused as control characters, while a space (U+0020) and a tilde pass.
INSTANTIATE_TEST_SUITE_P(
    RecordingIntake, FileNames,
    ::testing::Values(NameCase{"watch", "240501_093000_7.m4a", true}, NameCase{"korean", QStringLiteral("회의 메모.wav"), true},
                      NameCase{"spaces", " a b .wav", true}, NameCase{"empty", "", false}, NameCase{"dot", ".", false},
                      NameCase{"dotdot", "..", false}, NameCase{"slash", "../escape.wav", false},
                      NameCase{"newline", "a\nb.wav", false}, NameCase{"carriage", "a\rb.wav", false},
                      NameCase{"tab", "a\tb.wav", false}, NameCase{"nul", QString("a") + QChar(0) + "b.wav", false},
                      NameCase{"escape", "a\x1b[31mred.wav", false}, NameCase{"delete", "a\x7f.wav", false},
                      NameCase{"unit_separator", "a\x1f.wav", false}, NameCase{"first_printable", "a .wav", true},
                      NameCase{"tilde", "a~.wav", true}, NameCase{"too_long", QString(256, 'a'), false},
                      NameCase{"longest", QString(251, 'a') + ".wav", true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(RecordingIntake, ControlCharacterReasonNamesTheCharacter)
{
    // The reason names the character as U+ followed by four upper-case hex digits, for a newline
    // and for DEL alike.
    EXPECT_EQ(RecordingIntake::fileNameProblem("a\nb.wav").value_or(""), "the file name contains the control character U+000A");
    EXPECT_EQ(RecordingIntake::fileNameProblem("a\x7f").value_or(""), "the file name contains the control character U+007F");
}

namespace {

int failsWith(int error)
{
    // Sets errno and returns -1, the way a failing system call does, so the fakes below act as
    // rename calls that failed.
    errno = error;
    return -1;
}
// EINVAL and ENOSYS are the failures the move is expected to fall back from; EACCES is one it is
// expected to report.
int renameUnsupportedEinval(const char*, const char*) { return failsWith(EINVAL); }
int renameUnsupportedEnosys(const char*, const char*) { return failsWith(ENOSYS); }
int renameDeniedEacces(const char*, const char*) { return failsWith(EACCES); }

struct FallbackCase {
    const char* label;
    RecordingIntake::RenameNoReplace rename;
};

class MoveFallback : public ::testing::TestWithParam<FallbackCase> {
protected:
    // SetUp installs the case's rename and keeps the one it replaced; TearDown puts that one back,
    // so later tests run with the original.
    void SetUp() override { previous_ = RecordingIntake::setRenameNoReplace(GetParam().rename); }
    void TearDown() override { RecordingIntake::setRenameNoReplace(previous_); }

    Testing::TemporaryHome home;
    QString folder = home.root() + "/archive";
    RecordingIntake::RenameNoReplace previous_ = nullptr;
};

} // namespace

TEST_P(MoveFallback, MovesAndNeverReplaces)
{
    QDir().mkpath(folder);
    const QString first = writeFile(home.root() + "/in/one", "new recording");
    // An empty optional is success: the source is gone and its bytes are under the new name.
    EXPECT_FALSE(RecordingIntake::moveWithoutReplacing(first, folder, "a.wav"));
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_EQ(contentOf(folder + "/a.wav"), "new recording");

    const QString second = writeFile(home.root() + "/in/two", "other");
    // The same name again is refused with already exists; the first file stays untouched and the
    // second stays at its source.
    const auto error = RecordingIntake::moveWithoutReplacing(second, folder, "a.wav");
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->contains("already exists")) << error->toStdString();
    EXPECT_EQ(contentOf(folder + "/a.wav"), "new recording") << "the kept file is never replaced";
    EXPECT_EQ(contentOf(second), "other") << "a refused source stays where it was";
}

// native passes nullptr; the other two make the no-replace rename fail as unsupported.
INSTANTIATE_TEST_SUITE_P(RecordingIntake, MoveFallback,
                         ::testing::Values(FallbackCase{"native", nullptr}, FallbackCase{"einval", &renameUnsupportedEinval},
                                           FallbackCase{"enosys", &renameUnsupportedEnosys}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(RecordingIntake, OtherRenameFailuresAreReportedWithoutAFallback)
{
    Testing::TemporaryHome home;
    const auto previous = RecordingIntake::setRenameNoReplace(&renameDeniedEacces);
    QDir().mkpath(home.root() + "/archive");
    const QString source = writeFile(home.root() + "/in/one", "x");
    const auto error = RecordingIntake::moveWithoutReplacing(source, home.root() + "/archive", "a.wav");
    // Restored right after the move and before any ASSERT, because a failing ASSERT returns early
    // and would leave the EACCES fake installed for later tests.
    RecordingIntake::setRenameNoReplace(previous);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->contains("Permission denied")) << error->toStdString();
    // No fallback is tried: the source stays and nothing appears in the archive.
    EXPECT_TRUE(QFile::exists(source));
    EXPECT_FALSE(QFile::exists(home.root() + "/archive/a.wav"));
}

TEST(RecordingIntake, StagedTransfersAreFiledOnceTheirNameIsFreeAndReportedOnce)
{
    Testing::TemporaryHome home;
    const QString staging = home.root() + "/staging";
    const QString container = home.root() + "/archive";
    QDir().mkpath(staging);
    QDir().mkpath(container);
    writeFile(container + "/taken.wav", "already here");

    QString free, taken, busy;
    // stage reports the staged path through its last argument; an empty optional is success.
    ASSERT_FALSE(RecordingIntake::stage(writeFile(home.root() + "/in/1", "free"), staging, "free.wav", &free));
    ASSERT_FALSE(RecordingIntake::stage(writeFile(home.root() + "/in/2", "second"), staging, "taken.wav", &taken));
    ASSERT_FALSE(RecordingIntake::stage(writeFile(home.root() + "/in/3", "busy"), staging, "busy.wav", &busy));
    // A staged transfer keeps its intended name as its file name in staging.
    EXPECT_TRUE(busy.endsWith("/busy.wav"));
    writeFile(staging + "/OLD-STAGED-NAME", "staged without its name"); // a plain file in the folder

    // busy lists transfers still being handled, which recovery must skip.
    auto recovery = RecordingIntake::recoverStaged(staging, container, {busy});
    // Sorted before comparing, so the check does not depend on the order in which recovery finds
    // the files.
    recovery.filed.sort();
    // A file with no recorded name is filed under its own file name.
    EXPECT_EQ(recovery.filed, (QStringList{container + "/OLD-STAGED-NAME", container + "/free.wav"}));
    ASSERT_EQ(recovery.kept.size(), 1);
    EXPECT_TRUE(recovery.kept[0].endsWith("/taken.wav"));
    EXPECT_TRUE(QFile::exists(recovery.kept[0]));
    // taken.wav collides with the existing file, so it stays in staging with an already-exists
    // reason, and the existing file keeps its bytes.
    EXPECT_TRUE(recovery.reasons.value(0).contains("already exists"));
    EXPECT_EQ(contentOf(container + "/taken.wav"), "already here");
    EXPECT_EQ(contentOf(container + "/free.wav"), "free");
    EXPECT_TRUE(QFile::exists(busy)) << "a transfer on its way is left to its own worker";

    // A second pass over the same state files nothing and no longer reports the kept file.
    recovery = RecordingIntake::recoverStaged(staging, container, {busy});
    EXPECT_TRUE(recovery.filed.isEmpty());
    EXPECT_TRUE(recovery.kept.isEmpty()) << "reported only the first time";

    QFile::remove(container + "/taken.wav");
    // Once the name is free and nothing is busy, both remaining files are filed and staging ends
    // empty.
    recovery = RecordingIntake::recoverStaged(staging, container, {});
    recovery.filed.sort();
    EXPECT_EQ(recovery.filed, (QStringList{container + "/busy.wav", container + "/taken.wav"}));
    EXPECT_EQ(contentOf(container + "/taken.wav"), "second");
    EXPECT_TRUE(QDir(staging).isEmpty()) << QDir(staging).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(", ").toStdString();
}

namespace {

enum class Content { Wav, M4a, Text, Empty };

struct TransferCase {
    const char* label;
    QVariantMap metadata;
    Content content;
    // 0 means the transfer should be accepted as keptAs; any other value is the expected refusal
    // status.
    unsigned status; // 0: kept
    QString keptAs;
};

class TransferAcceptance : public ::testing::TestWithParam<TransferCase> {
protected:
    QString transfer(Content content)
    {
        const QString path = home.root() + "/incoming/transfer-1";
        QDir().mkpath(home.root() + "/incoming");
        switch (content) {
        case Content::Wav:
            EXPECT_TRUE(Testing::writeWav(path, 0.5));
            break;
        case Content::M4a:
            // The tool picks the format by the name's extension.
            EXPECT_TRUE(Testing::writeM4a(path + ".m4a", 0.5));
            EXPECT_TRUE(QFile::rename(path + ".m4a", path));
            break;
        case Content::Text:
            // Text that begins with RIFF, so a check on the leading bytes alone would take it for
            // a wav.
            writeFile(path, "RIFF-recording, but not really");
            break;
        case Content::Empty:
            writeFile(path, "");
            break;
        }
        return path;
    }

    Testing::TemporaryHome home;
    QString container = home.root() + "/archive";
};

} // namespace

TEST_P(TransferAcceptance, OnlyWhatTheListShowsIsAccepted)
{
    QDir().mkpath(container);
    // A file already under 240501_093000_1.wav makes that name taken.
    writeFile(container + "/240501_093000_1.wav", "taken");
    const QString file = transfer(GetParam().content);
    // acceptedName returns a variant: index 0 holds the name to keep, index 1 a refusal with
    // status and reason.
    const auto accepted = RecordingIntake::acceptedName(file, GetParam().metadata, container);
    if (GetParam().status == 0) {
        ASSERT_EQ(accepted.index(), 0u) << std::get<1>(accepted).reason.toStdString();
        EXPECT_EQ(std::get<0>(accepted), GetParam().keptAs);
        EXPECT_TRUE(RecordingIntake::isRecordingFileName(std::get<0>(accepted)));
    } else {
        ASSERT_EQ(accepted.index(), 1u) << std::get<0>(accepted).toStdString();
        EXPECT_EQ(std::get<1>(accepted).status, GetParam().status) << std::get<1>(accepted).reason.toStdString();
        EXPECT_FALSE(std::get<1>(accepted).reason.isEmpty());
        // Every case stages at the same path, transfer-1, so the reason must speak of the
        // recording's name and not of that path.
        EXPECT_FALSE(std::get<1>(accepted).reason.contains("transfer-1")) << "the reason names the recording";
    }
    EXPECT_TRUE(QFile::exists(file)) << "deciding moves nothing";
}

// Statuses: 400 for a missing or non-text filename, 415 for an extension other than wav or m4a,
// 409 for an unsafe or taken name, 422 when the content is not audio or does not match the
// extension. An upper-case extension is kept in lower case, and a name given in decomposed Hangul
// is kept composed.
INSTANTIATE_TEST_SUITE_P(
    RecordingIntake, TransferAcceptance,
    ::testing::Values(
        TransferCase{"wav", {{"filename", "240501_093000_7.wav"}}, Content::Wav, 0, "240501_093000_7.wav"},
        TransferCase{"m4a", {{"filename", "240501_093000_7.m4a"}}, Content::M4a, 0, "240501_093000_7.m4a"},
        TransferCase{"upper_case_extension", {{"filename", "240501_093000_7.M4A"}}, Content::M4a, 0, "240501_093000_7.m4a"},
        TransferCase{"decomposed", {{"filename", QString::fromUtf8("\xe1\x84\x92\xe1\x85\xa1\xe1\x86\xab.wav")}}, Content::Wav, 0,
                     QStringLiteral("한.wav")},
        TransferCase{"no_metadata", {}, Content::Wav, 400, {}},
        TransferCase{"name_not_text", {{"filename", qint64(7)}}, Content::Wav, 400, {}},
        TransferCase{"mp3", {{"filename", "x.mp3"}}, Content::Wav, 415, {}},
        TransferCase{"no_extension", {{"filename", "240501_093000_7"}}, Content::Wav, 415, {}},
        TransferCase{"unsafe", {{"filename", "../x.wav"}}, Content::Wav, 409, {}},
        TransferCase{"taken", {{"filename", "240501_093000_1.wav"}}, Content::Wav, 409, {}},
        TransferCase{"not_audio", {{"filename", "x.wav"}}, Content::Text, 422, {}},
        TransferCase{"zero_bytes", {{"filename", "x.m4a"}}, Content::Empty, 422, {}},
        TransferCase{"wav_named_m4a", {{"filename", "x.m4a"}}, Content::Wav, 422, {}},
        TransferCase{"m4a_named_wav", {{"filename", "x.wav"}}, Content::M4a, 422, {}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(RecordingIntake, AMoveToAnotherFileSystemLandsWholeAndNeverReplaces)
{
    // /dev/shm is a file system of its own on Linux.
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/tavrin-test-XXXXXX"));
    Testing::TemporaryHome home;
    struct stat here {}, there {};
    // The test needs the temporary folder and the home on different devices; when they share one,
    // it is skipped.
    if (!elsewhere.isValid() || ::stat(QFile::encodeName(elsewhere.path()).constData(), &there) != 0 ||
        ::stat(QFile::encodeName(home.root()).constData(), &here) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system to move across";
    const QString folder = elsewhere.path() + "/archive";
    QDir().mkpath(folder);
    const QString source = writeFile(home.root() + "/in/one", "a recording");
    // A rename cannot cross file systems, so this move takes another way, and it must still land
    // the whole content and remove the source.
    EXPECT_FALSE(RecordingIntake::moveWithoutReplacing(source, folder, "a.wav"));
    EXPECT_FALSE(QFile::exists(source));
    EXPECT_EQ(contentOf(folder + "/a.wav"), "a recording");

    const QString second = writeFile(home.root() + "/in/two", "other");
    const auto error = RecordingIntake::moveWithoutReplacing(second, folder, "a.wav");
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->contains("already exists")) << error->toStdString();
    EXPECT_EQ(contentOf(folder + "/a.wav"), "a recording");
    EXPECT_EQ(contentOf(second), "other");
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"a.wav"})
        << "no temporary copy is left";
}

TEST(RecordingIntake, AMoveIntoAFolderThatIsGoneSaysSo)
{
    Testing::TemporaryHome home;
    const QString source = writeFile(home.root() + "/in/one", "x");
    // The destination folder was never made.
    const auto error = RecordingIntake::moveWithoutReplacing(source, home.root() + "/removed", "a.wav");
    ASSERT_TRUE(error);
    // The error names the missing folder by its path, and the source is left in place.
    EXPECT_TRUE(error->contains("the folder " + home.root() + "/removed does not exist")) << error->toStdString();
    EXPECT_TRUE(QFile::exists(source));
}
