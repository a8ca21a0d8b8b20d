/*
 * Keeps only the number of entered characters and the number of dots, emits changed when either
 * one moves, and rebuilds the per-dot flags from them on every read of dots().
 */
#include "Tavrin/Lock/PasscodeDotsView.h"

PasscodeDotsView::PasscodeDotsView(QObject* parent) : QObject(parent) {}

void PasscodeDotsView::setPasscode(const QString& passcode)
{
    const int count = static_cast<int>(passcode.size());
    if (filledCount_ == count)
        return;
    filledCount_ = count;
    emit changed();
}

void PasscodeDotsView::setMaxLength(int maxLength)
{
    if (maxLength_ == maxLength)
        return;
    maxLength_ = maxLength;
    emit changed();
}

QVariantList PasscodeDotsView::dots() const
{
    QVariantList filled;
    // With maxLength 6 and 2 filled, the result is true, true, false, false, false, false. A count
    // above maxLength still yields only maxLength dots.
    for (int i = 0; i < maxLength_; ++i)
        filled.append(i < filledCount_);
    return filled;
}
