#include "skinmgr.h"

#include <QWidget>

#include <mutex>

#include "gui/skin/resources.h"
#include "style/stylescaler.h"

namespace {

struct SkinEntry
{
    SkinType kind;
    const char* path;
};

// In kind order: the lookup indexes this table by the kind.
constexpr SkinEntry kSkins[] = {
    {Skin_MainWindow, ":/qss/MainWindow.css"},
    {Skin_SpeechcraftAddWidget, ":/qss/SpeechcraftAddWidget.css"},
    {Skin_SpeechcraftWidget, ":/qss/SpeechcraftWidget.css"},
    {Skin_CenterWidget, ":/qss/CenterWidget.css"},
    {Skin_WeChatImageListWidget, ":/qss/WeChatImageListWidget.css"},
    {Skin_WeChatImage, ":/qss/WeChatImage.css"},
    {Skin_WeChatLoginWidget, ":/qss/WeChatLoginWidget.css"},
    {Skin_WeChatLoginItemWidget, ":/qss/WeChatLoginItemWidget.css"},
    {Skin_SpeechcraftTypeWidget, ":/qss/SpeechcraftTypeWidget.css"},
    {Skin_TreeWidgetItemWidget, ":/qss/TreeWidgetItemWidget.css"},
    {Skin_MessageBoxWidget, ":/qss/MessageBoxWidget.css"},
    {Skin_CustomContextMenuWidget, ":/qss/CustomContextMenuWidget.css"},
    {Skin_AboutWidget, ":/qss/AboutWidget.css"},
    {Skin_FeedBackWidget, ":/qss/FeedBackWidget.css"},
    {Skin_WeChatContentWidget, ":/qss/WeChatContentWidget.css"},
    {Skin_TitleWidget, ":/qss/TitleWidget.css"},
};

static_assert(StyleScaler::kindsInOrder(kSkins), "the sheet table must list the kinds in order");

} // namespace

void initProgramResources()
{
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(polyvane); });
}

SkinMgr::SkinMgr()
    : QObject(nullptr)
{
    initProgramResources();
}

SkinMgr* SkinMgr::instance()
{
    // Created on first use and kept for the life of the process.
    static SkinMgr* const mgr = new SkinMgr;
    return mgr;
}

void SkinMgr::setStyle(SkinType kind, QWidget* widget)
{
    if (widget)
        widget->setStyleSheet(StyleScaler::tableSheet(static_cast<int>(kind), kSkins));
}

QString SkinMgr::loadStyle(const QString& path)
{
    return StyleScaler::loadSheet(path, dpiScale());
}
