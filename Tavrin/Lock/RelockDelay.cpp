/*
 * Stores the relock delay as seconds in a preference and maps it onto a fixed list of four
 * labelled choices. options() builds that list for the settings row, translating the labels at
 * call time. chosenIndex() finds the stored value in the list. choose() and seconds() both go
 * through an index, so only listed values are written or reported.
 */
#include "Tavrin/Lock/RelockDelay.h"

#include <QCoreApplication>
#include <QVariantMap>

#include <array>

namespace RelockDelay {

namespace {

struct Choice {
    const char* label;
    qint64 seconds;
};

// Labels are only marked here with QT_TRANSLATE_NOOP. options() translates them under the same
// "RelockDelay" context.
const std::array<Choice, 4> choices{{{QT_TRANSLATE_NOOP("RelockDelay", "즉시"), 0},
                                      {QT_TRANSLATE_NOOP("RelockDelay", "1분 후"), 60},
                                      {QT_TRANSLATE_NOOP("RelockDelay", "5분 후"), 300},
                                      {QT_TRANSLATE_NOOP("RelockDelay", "15분 후"), 900}}};

} // namespace

const Prefs::Key<qint64>& key()
{
    // Reads 0 when nothing has been stored.
    static const Prefs::Key<qint64> stored("relock_delay_seconds", 0);
    return stored;
}

QVariantList options()
{
    QVariantList list;
    for (const Choice& choice : choices)
        list.append(QVariantMap{{"label", QCoreApplication::translate("RelockDelay", choice.label)}, {"seconds", choice.seconds}});
    return list;
}

int chosenIndex()
{
    const qint64 stored = key().read();
    for (std::size_t index = 0; index < choices.size(); ++index)
        if (choices[index].seconds == stored)
            return static_cast<int>(index);
    // A stored value that is not in the list, such as 120, falls back to index 0, the immediate
    // choice.
    return 0;
}

void choose(int index)
{
    if (index < 0 || index >= static_cast<int>(choices.size()))
        return;
    key().write(choices[static_cast<std::size_t>(index)].seconds);
}

// Goes through chosenIndex, so a stored 120 reports 0 seconds rather than 120.
qint64 seconds() { return choices[static_cast<std::size_t>(chosenIndex())].seconds; }

} // namespace RelockDelay
