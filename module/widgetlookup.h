#pragma once

class QWidget;

// The widget at `address` when it is a widget alive right now, else null. The address is
// only compared with the application's widgets, never followed, so a stale or mistyped
// address handed over by text or by the bridge cannot crash the module.
QWidget* findLiveWidget(const void* address);
