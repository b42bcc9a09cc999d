#pragma once

#include <QSize>

#include "gui/skin/skinmgr.h"

class QWidget;

// Opens one of the phrase panel's editor windows (a phrase, a category): modal for the whole
// application, of a fixed `size` at the screen's scale, framed by the module without a title
// bar of its own, dragged by `dragStrip`, styled with `skin`.
void openPhraseEditorFrame(QWidget* editor, QWidget* dragStrip, QSize size, SkinType skin);
