/*
 * Runs the guide screen's timed reveal and locates its bundled video. appear() schedules three
 * steps on the main thread: the first point at once, the second 1.5 s later, and the closed
 * padlock 1 s after that, each emitting changed().
 */
#include "Tavrin/Archive/GuideView.h"

#include "Tavrin/Config/AppResources.h"

#include "Platform/Time/Scheduler.h"

#include <QPointer>

GuideView::GuideView(QObject* parent) : QObject(parent) {}

QUrl GuideView::welcomeVideo()
{
    const auto path = AppResources::path(QStringLiteral("welcome"), QStringLiteral("mov"));
    return path ? QUrl::fromLocalFile(*path) : QUrl();
}

void GuideView::appear()
{
    auto& scheduler = Platform::Scheduler::current();
    // The guarded pointer turns every scheduled step into a no-op if the view has been destroyed
    // before it runs.
    QPointer<GuideView> self(this);
    scheduler.mainAsync([self, &scheduler] {
        if (!self)
            return;
        self->showFirstTextAndIcon_ = true;
        emit self->changed();
        scheduler.mainAsyncAfter(1.5, [self, &scheduler] {
            if (!self)
                return;
            self->showSecondTextAndIcon_ = true;
            emit self->changed();
            scheduler.mainAsyncAfter(1.0, [self] {
                if (!self)
                    return;
                self->isLocked_ = true;
                emit self->changed();
            });
        });
    });
}
