// The texts a list row derives from a recording's name (title, date line, full date, day word), in
// Korean (no translator) and in English (every feature's translation installed, as the app does).
#include "Tavrin/Library/RecordingNaming.h"

#include <QCoreApplication>
#include <QDir>
#include <QTranslator>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Name example: i = 13 gives month 1 + 13 % 12 = 02, day 14, seconds 13, and
// "240214_093013_13.m4a".
QStringList names(int count)
{
    QStringList made;
    for (int i = 0; i < count; ++i)
        made.append(QStringLiteral("24%1%2_0930%3_%4.m4a")
                        .arg(1 + i % 12, 2, 10, QChar('0'))
                        .arg(1 + i % 28, 2, 10, QChar('0'))
                        .arg(i % 60, 2, 10, QChar('0'))
                        .arg(i));
    return made;
}

void BM_RowTexts(benchmark::State& state)
{
    std::vector<std::unique_ptr<QTranslator>> installed;
    // With argument 1, every English translation in the resources is loaded; only those that both
    // load and install are kept, and they are removed at the end so later runs start without them.
    if (state.range(0) == 1) {
        for (const QString& file : QDir(QStringLiteral(":/i18n")).entryList({QStringLiteral("*_en.qm")})) {
            auto translator = std::make_unique<QTranslator>();
            if (translator->load(QStringLiteral(":/i18n/") + file) && QCoreApplication::installTranslator(translator.get()))
                installed.push_back(std::move(translator));
        }
    }
    const QStringList rows = names(1000);
    // A fixed "now" keeps dateLabel and dayWord results independent of when the benchmark runs.
    const QDateTime now = QDateTime(QDate(2024, 12, 31), QTime(12, 0));
    for (auto _ : state) {
        for (const QString& name : rows) {
            // chopped(4) drops the ".m4a" suffix; title gets the full name, while the date
            // functions get only the base.
            const QString base = name.chopped(4);
            benchmark::DoNotOptimize(RecordingNaming::title(name));
            benchmark::DoNotOptimize(RecordingNaming::dateLabel(base, now));
            benchmark::DoNotOptimize(RecordingNaming::dateAndTime(base));
            benchmark::DoNotOptimize(RecordingNaming::dayWord(base, now));
        }
    }
    state.counters["translators"] = static_cast<double>(installed.size());
    // Items processed are iterations times the 1,000 rows.
    state.SetItemsProcessed(state.iterations() * rows.size());
    for (const auto& translator : installed)
        QCoreApplication::removeTranslator(translator.get());
}
BENCHMARK(BM_RowTexts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
