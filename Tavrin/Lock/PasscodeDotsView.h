/*
 * Declares the dots view model that QML sees. The owner pushes the entry and the maximum length;
 * QML reads the count, the per-dot flags and fixed styling constants. Both counts share the
 * changed signal.
 */
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QVariantList>

// A row of dots showing how many digits of a passcode have been entered; never the digits.
class PasscodeDotsView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(PasscodeDotsViewModel)
    QML_UNCREATABLE("created by the app, not by QML")
    Q_PROPERTY(int maxLength READ maxLength NOTIFY changed)
    Q_PROPERTY(int filledCount READ filledCount NOTIFY changed)
    Q_PROPERTY(QVariantList dots READ dots NOTIFY changed)
    Q_PROPERTY(QString filledColor READ filledColor CONSTANT)
    Q_PROPERTY(QString emptyColor READ emptyColor CONSTANT)
    Q_PROPERTY(double emptyOpacity READ emptyOpacity CONSTANT)
    Q_PROPERTY(int dotSize READ dotSize CONSTANT)
    Q_PROPERTY(int spacing READ spacing CONSTANT)

public:
    explicit PasscodeDotsView(QObject* parent = nullptr);

    // Keeps only the length; the characters themselves are never stored.
    void setPasscode(const QString& passcode);
    void setMaxLength(int maxLength);

    int maxLength() const { return maxLength_; }
    int filledCount() const { return filledCount_; }
    QVariantList dots() const; // one bool per dot: filled or not
    static QString filledColor() { return QStringLiteral("blue"); }
    static QString emptyColor() { return QStringLiteral("gray"); }
    static double emptyOpacity() { return 0.3; }
    static int dotSize() { return 15; }
    static int spacing() { return 15; }

signals:
    void changed();

private:
    // Six dots until the owner calls setMaxLength.
    int maxLength_ = 6;
    // Length of the last passcode pushed. It can exceed maxLength_, because setPasscode does not
    // clamp it.
    int filledCount_ = 0;
};
