#include "phraseeditorframe.h"

#include <QWidget>

#include <json/json.h>

#include "gui/dialogs/framerequest.h"
#include "gui/dialogs/stripdrag.h"

void openPhraseEditorFrame(QWidget* editor, QWidget* dragStrip, QSize size, SkinType skin)
{
    new StripDrag(editor, dragStrip);
    // An edit goes to the phrase or category the editor was opened for: nothing may change
    // the panel's current item and indexes while it is open.
    editor->setWindowModality(Qt::ApplicationModal);

    const double scale = dpiScale();
    editor->setFixedSize(int(size.width() * scale), int(size.height() * scale));

    Json::Value options(Json::objectValue);
    options["titleHeight"] = 0;
    requestFrame(editor, options);

    SkinMgr::instance()->setStyle(skin, editor);
}
