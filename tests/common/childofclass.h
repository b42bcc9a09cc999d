#pragma once

// The module's widgets as the program's tests find them: by class name, because only the
// module's own library knows their classes, and linking it into a test would put a second
// copy of the module in the process.

#include <QWidget>

// The first child of `root`, at any depth, whose class is `className`; null when none is.
inline QWidget* childOfClass(const QWidget* root, const char* className)
{
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (qstrcmp(w->metaObject()->className(), className) == 0)
            return w;
    }
    return nullptr;
}
