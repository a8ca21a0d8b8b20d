// Cost of importing one file: converting a 60 s MP3 to M4A, keeping a 60 s WAV byte for byte, and
// the duplicate check of a WAV against an archive of 1,000 recordings of other sizes and of the
// same size (where every same-size file's digest is read once, first_import_ms, then remembered).
#include "Tavrin/Import/AudioConversion.h"
#include "Tavrin/Import/FileImporter.h"

#include "Platform/testing/AudioFixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

struct Sources {
    QTemporaryDir dir;
    QString mp3 = dir.filePath("talk.mp3");
    QString wav = dir.filePath("talk.wav");

    Sources()
    {
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=300:sample_rate=44100:duration=60", mp3});
        if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0 || !Testing::writeWav(wav, 60, 16000))
            qFatal("cannot make the sources (is ffmpeg installed?)");
    }
};

const Sources& sources()
{
    static Sources made;
    return made;
}

void ConvertMp3(benchmark::State& state)
{
    QTemporaryDir out;
    for (auto _ : state) {
        const auto error = AudioConversion::convertToM4a(sources().mp3, out.filePath("out.m4a"));
        if (error)
            state.SkipWithError(qPrintable(*error));
    }
    state.counters["audio_s_per_s"] = benchmark::Counter(60.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(ConvertMp3)->Unit(benchmark::kMillisecond);

void ImportIntoArchive(benchmark::State& state)
{
    const bool sameSize = state.range(0) != 0;
    QTemporaryDir archive;
    const QByteArray original = [] {
        QFile file(sources().wav);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    for (int number = 1; number <= 1000; ++number) {
        QByteArray other = original;
        const qsizetype at = other.size() - 1 - number % 100;
        other[at] = static_cast<char>(other.at(at) ^ (1 + number / 100));
        if (!sameSize)
            other.append(QByteArray(number, '\0'));
        QFile file(archive.filePath(QString("240501_093000_%1.wav").arg(number)));
        file.open(QIODevice::WriteOnly);
        file.write(other);
    }
    FileImporter importer(archive.path());
    // The first import reads the digest of every same-size file; later ones remember them.
    QElapsedTimer first;
    first.start();
    QFile::remove(archive.filePath(importer.importFile(sources().wav).archiveName));
    state.counters["first_import_ms"] = static_cast<double>(first.elapsed());
    for (auto _ : state) {
        const auto result = importer.importFile(sources().wav);
        state.PauseTiming();
        if (result.outcome != FileImporter::Result::Outcome::Imported)
            state.SkipWithError(qPrintable(result.error));
        QFile::remove(archive.filePath(result.archiveName));
        state.ResumeTiming();
    }
}
BENCHMARK(ImportIntoArchive)->Arg(0)->Arg(1)->ArgNames({"same_size"})->Unit(benchmark::kMillisecond);

} // namespace
