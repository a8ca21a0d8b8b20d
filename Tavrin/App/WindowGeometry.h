#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

class QWindow;

// The main window's place and size across runs, kept beside the first screen's snapshot in the
// cache folder. Read once at start; written off the main thread a moment after the window last
// moved or changed size, and at quit.
class WindowGeometry : public QObject {
    Q_OBJECT

public:
    struct Saved {
        QRect frame; // the window's area without the decoration; when not maximized, as it was last
        bool maximized = false;
        bool placed = true; // restore() only: the place is to be used, not just the size
        bool operator==(const Saved&) const = default;
    };

    // How long after the last move or resize the geometry is written.
    static constexpr double settleSeconds = 1.0;

    explicit WindowGeometry(QString file = defaultFile(), QObject* parent = nullptr);
    ~WindowGeometry() override;

    // $XDG_CACHE_HOME/tavrin/window.json (~/.cache when unset).
    static QString defaultFile();
    // The saved geometry when the file holds a whole one.
    static std::optional<Saved> read(const QString& file);
    static bool write(const QString& file, const Saved& saved);
    // Where to put the window: the saved size within `minimum` and the largest screen, and the saved
    // place only when most of the window lands on one of `screens`; none when nothing was saved.
    static std::optional<Saved> restore(const std::optional<Saved>& saved, const QList<QRect>& screens, QSize minimum);

    // Follows `window`'s moves and resizes from now on.
    void follow(QWindow* window);
    // Writes what is not written yet, now (at quit).
    void flush();

private:
    void changed();

    QString file_;
    QPointer<QWindow> window_;
    std::optional<Saved> pending_;
    QRect normalFrame_; // the last place and size when neither maximized nor minimized
    quint64 generation_ = 0;
};
