/*
 * Resolves the screens' symbol names to Material Icons codepoints through a fixed table searched
 * in order. A codepoint is turned into a one-character string for QML. Unknown names give the
 * fallback glyph and print a single stderr line per name, tracked in a mutex-guarded set.
 * inkBounds loads the font file at the requested size and measures the outline of the resolved
 * glyph.
 */
#include "Tavrin/Kit/Symbols.h"

#include <QMutex>
#include <QPainterPath>
#include <QRawFont>
#include <QSet>

#include <algorithm>
#include <array>
#include <cstdio>

namespace Tavrin {

namespace {

constexpr std::array<Symbols::Entry, 26> entries{{
    {"lock.fill", "lock", 0xe897},
    {"lock.open.fill", "lock_open", 0xe898},
    {"faceid", "face", 0xe87c},
    {"touchid", "fingerprint", 0xe90d},
    {"delete.left", "backspace", 0xe14a},
    {"checkmark.circle.fill", "check_circle", 0xe86c},
    {"tray.full.fill", "inbox", 0xe156},
    {"gearshape", "settings", 0xe8b8},
    {"waveform.badge.magnifyingglass", "manage_search", 0xf02f},
    {"book.pages.fill", "menu_book", 0xea19},
    {"bubble.and.pencil", "rate_review", 0xe560},
    {"trash", "delete_outline", 0xe92e},
    {"tray.and.arrow.up", "file_upload", 0xe2c6},
    {"gobackward.10", "replay_10", 0xe059},
    {"goforward.10", "forward_10", 0xe056},
    {"play.circle.fill", "play_circle_filled", 0xe038},
    {"pause.circle.fill", "pause_circle_filled", 0xe035},
    {"bolt.fill", "bolt", 0xea0b},
    {"arrow.up.right", "north_east", 0xf1e1},
    {"magnifyingglass", "search", 0xe8b6},
    {"xmark", "close", 0xe5cd},
    {"square.and.arrow.down", "file_download", 0xe2c4},
    {"folder", "folder", 0xe2c7},
    {"doc.on.doc", "content_copy", 0xe14d},
    {"waveform", "audio_file", 0xeb82},
    {"arrow.up", "arrow_upward", 0xe5d8},
}};

const Symbols::Entry* find(const QString& symbol)
{
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [&](const Symbols::Entry& entry) { return symbol == QLatin1String(entry.symbol); });
    return it == entries.end() ? nullptr : &*it;
}

void warnOnce(const QString& symbol)
{
    static QMutex mutex;
    static QSet<QString> warned;
    // The lock makes the check-and-insert a single step, so concurrent callers never print the
    // same name twice.
    const QMutexLocker locker(&mutex);
    if (warned.contains(symbol))
        return;
    warned.insert(symbol);
    std::fprintf(stderr, "Unknown symbol name: %s\n", qPrintable(symbol));
}

QString text(char32_t codepoint)
{
    // Codepoints above 0xFFFF come out as a surrogate pair, two QChars long.
    return QString::fromUcs4(&codepoint, 1);
}

} // namespace

std::span<const Symbols::Entry> Symbols::table()
{
    return entries;
}

bool Symbols::contains(const QString& symbol)
{
    return find(symbol) != nullptr;
}

QString Symbols::character(const QString& symbol)
{
    if (const Entry* entry = find(symbol))
        return text(entry->codepoint);
    warnOnce(symbol);
    return text(fallbackCodepoint);
}

QString Symbols::fontPath()
{
    return QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
}

QRectF Symbols::inkBounds(const QString& symbol, qreal pixelSize)
{
    // The font file is opened at the requested size on every call.
    const QRawFont font(fontPath(), pixelSize);
    // An unreadable font or a character without a glyph gives an empty list and so a null
    // rectangle. An unknown name measures the fallback glyph.
    const QList<quint32> glyphs = font.isValid() ? font.glyphIndexesForString(character(symbol)) : QList<quint32>();
    // The outline's bounding box is relative to the glyph origin on the baseline, so shapes above
    // the baseline have negative y.
    return glyphs.isEmpty() ? QRectF() : font.pathForGlyph(glyphs.first()).boundingRect();
}

} // namespace Tavrin
