#include "skinmgr.h"

#include <QWidget>

#include <mutex>

#include "style/stylescaler.h"

namespace {

struct SkinEntry
{
    SkinType kind;
    const char* path;
};

// In kind order: the lookup indexes this table by the kind.
constexpr SkinEntry kSkins[] = {
    {Skin_LoginDialog, ":/qss/logindialog.css"},
    {Skin_UserInfoDialog, ":/qss/userdialog_new.css"},
    {Skin_UpdateCheckDialog, ":/qss/updatedialog.css"},
    {Skin_FrameLessTitleWidget, ":/title/title_black.css"},
    {Skin_QRWidget, ":/qss/qrwidget.css"},
};

static_assert(StyleScaler::kindsInOrder(kSkins), "the sheet table must list the kinds in order");

} // namespace

void initModuleResources()
{
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(keelson); });
}

SkinMgr::SkinMgr()
    : QObject(nullptr)
{
    initModuleResources();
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
