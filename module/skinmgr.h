#pragma once

#include <QObject>
#include <QString>

#include "style/stylescaler.h"

class QWidget;

// The kind of a module widget's style sheet: an index into the module's table of sheets.
enum SkinType {
    Skin_LoginDialog = 0,
    Skin_UserInfoDialog = 1,
    Skin_UpdateCheckDialog = 2,
    Skin_FrameLessTitleWidget = 3,
    Skin_QRWidget = 4,
};

// Registers the module's compiled-in sheets and images (keelson_core is a static library,
// so they are only linked in through this call). SkinMgr calls it on creation; safe to call
// any number of times.
void initModuleResources();

// Loads the module's compiled-in style sheets, with every pixel length scaled by dpiScale().
class SkinMgr : public QObject
{
    Q_OBJECT
public:
    static SkinMgr* instance();

    void setStyle(SkinType kind, QWidget* widget);
    QString loadStyle(const QString& path);

private:
    SkinMgr();
};
