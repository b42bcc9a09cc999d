#pragma once

#include <QObject>
#include <QString>

#include "style/stylescaler.h"

class QWidget;

// The kind of a widget's style sheet: an index into the program's table of sheets.
enum SkinType {
    Skin_MainWindow = 0,
    Skin_SpeechcraftAddWidget = 1,
    Skin_SpeechcraftWidget = 2,
    Skin_CenterWidget = 3,
    Skin_WeChatImageListWidget = 4,
    Skin_WeChatImage = 5,
    Skin_WeChatLoginWidget = 6,
    Skin_WeChatLoginItemWidget = 7,
    Skin_SpeechcraftTypeWidget = 8,
    Skin_TreeWidgetItemWidget = 9,
    Skin_MessageBoxWidget = 10,
    Skin_CustomContextMenuWidget = 11,
    Skin_AboutWidget = 12,
    Skin_FeedBackWidget = 13,
    Skin_WeChatContentWidget = 14,
    Skin_TitleWidget = 15,
};

// Loads the compiled-in style sheets, with every pixel length scaled by dpiScale().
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
