#include "skinmgr.h"

#include <QWidget>

#include <iterator>
#include <mutex>

#include "dialogs/stylescaler.h"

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

constexpr bool kindsInOrder()
{
    for (int i = 0; i < static_cast<int>(std::size(kSkins)); ++i) {
        if (static_cast<int>(kSkins[i].kind) != i)
            return false;
    }
    return true;
}
static_assert(kindsInOrder(), "the sheet table must list the kinds in order");

} // namespace

void initModuleResources()
{
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(keelson); });
}

double dpiScale()
{
    return StyleScaler::screenScale();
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
    if (!widget)
        return;
    const int index = static_cast<int>(kind);
    QString path;
    if (index >= 0 && index < static_cast<int>(std::size(kSkins)))
        path = QString::fromLatin1(kSkins[index].path);
    widget->setStyleSheet(path.isEmpty() ? QString() : loadStyle(path));
}

QString SkinMgr::loadStyle(const QString& path)
{
    return loadSheet(path, dpiScale());
}

QString SkinMgr::scaleLine(const QString& line, double scale)
{
    return StyleScaler::scaleLine(line, scale);
}

QString SkinMgr::loadSheet(const QString& path, double scale)
{
    return StyleScaler::loadSheet(path, scale);
}
