#pragma once

#include "base/app/mousehookinerface.h"

#include <QObject>

// Watches left clicks on the messenger's tray message popup and names the account clicked.
class MouseNotifyFilter : public QObject, public MouseHookInerface
{
    Q_OBJECT

public:
    explicit MouseNotifyFilter(QObject* parent = nullptr);
    ~MouseNotifyFilter() override;

    bool onLeftButtonDown(int x, int y) override;

signals:
    // The row of the account whose popup was clicked, -1 when it is no instance of ours.
    // Emitted inside the mouse hook: receivers connect queued.
    void sigChoice(int index);
};
