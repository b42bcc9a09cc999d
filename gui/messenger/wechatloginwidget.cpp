#include "wechatloginwidget.h"
#include "ui_wechatloginwidget.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidgetItem>
#include <QMessageBox>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QThreadPool>

#include <algorithm>

#include <json/json.h>

#include <bg/log.h>
#include <net/qznet.h>

#include "base/config/appsettings.h"
#include "gui/dialogs/framerequest.h"
#include "gui/dialogs/messageboxwidget.h"
#include "gui/skin/skinmgr.h"
#include "gui/dialogs/stripdrag.h"
#include "base/messenger/accountfile.h"
#include "base/messenger/accountfolder.h"
#include "base/messenger/recordfile.h"
#include "base/messenger/softwareregistry.h"
#include "gui/messenger/wechatloginitemwidget.h"

// Shared with the download tasks, which may finish after the window is gone.
struct WeChatLoginWidget::AvatarState
{
    QMutex mutex;
    QMap<QByteArray, QString> avatarFiles;
    // How many records the pictures are waiting for: once the map has that many files, the
    // rows are refreshed.
    int expected = 0;
};

namespace {

const char kNewChat[] = "NewChat";
const char kNewLoginAvatar[] = ":/image/weixin_left_small.png";
// The account id of a list row; the new-account row has none.
constexpr int kWechatIdRole = Qt::UserRole;

// The data folder comes from the registry as a Windows path, with backslashes, while folder
// listings give forward slashes: paths are built and compared in the listing's form.
QString withSlashes(QString path)
{
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QSize scaledSize(int width, int height)
{
    const double s = dpiScale();
    return QSize(int(width * s), int(height * s));
}

} // namespace

WeChatLoginWidget::WeChatLoginWidget(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui::WeChatLoginWidget)
    , m_avatars(std::make_shared<AvatarState>())
{
    UserData::registerMetaType();
    m_dataFolder = findDataFolder();

    m_ui->setupUi(this);
    // Dragged by its title strip only.
    new StripDrag(this, m_ui->widget_wechatlogin_title);
    setFixedSize(scaledSize(296, 374));
    setAttribute(Qt::WA_ShowModal, true);
    Json::Value frame;
    frame["titleHeight"] = 0;
    requestFrame(this, frame);
    SkinMgr::instance()->setStyle(Skin_WeChatLoginWidget, this);

    getWechartLoginRecord();
    initializeUI();

    connect(m_ui->listWidget_login, &QListWidget::itemDoubleClicked, this,
            &WeChatLoginWidget::slotClicked);
    connect(m_ui->pushButton_wechatloginwidget_close, &QPushButton::clicked, this, &QWidget::close);
}

WeChatLoginWidget::~WeChatLoginWidget()
{
    // The box is a top-level window of its own.
    delete m_messageBox.data();
    delete m_ui;
}

QString WeChatLoginWidget::findDataFolder()
{
    const std::wstring key = L"Software\\Tencent\\WeChat";
    QString value = QString::fromStdWString(readRegistryString(L"FileSavePath", L"", L"", 1, key));
    if (value.isEmpty())
        value = QString::fromStdWString(readRegistryString(L"FilesSavePath", L"", L"", 1, key));
    BG_LOGD("wstrpath@@@@@@@@@@@@@%s", value.toUtf8().constData());
    QString folder = value;
    if (value.compare(QLatin1String("mydocument:"), Qt::CaseInsensitive) == 0)
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    BG_LOGD("wstrpath@@@@@@@@@@@@@%s", folder.toUtf8().constData());
    return folder;
}

QString WeChatLoginWidget::avatarCacheFile(const QByteArray& wechatId)
{
    return QDir::tempPath() + QLatin1Char('/') + QString::fromUtf8(wechatId) +
           QStringLiteral(".jpg");
}

UserData WeChatLoginWidget::newLoginData()
{
    UserData data;
    data.name = tr("登录中...").toUtf8();
    data.avatar = kNewLoginAvatar;
    return data;
}

QList<UserData> WeChatLoginWidget::records() const
{
    QList<UserData> records;
    for (const Record& record : m_records)
        records.append(record.data);
    return records;
}

QList<QByteArray> WeChatLoginWidget::wechatIds() const
{
    QList<QByteArray> ids;
    for (const Record& record : m_records)
        ids.append(record.data.wechatId);
    return ids;
}

QStringList WeChatLoginWidget::recordPaths() const
{
    QStringList paths;
    for (const Record& record : m_records)
        paths.append(record.path);
    paths.append(newAccountPath());
    return paths;
}

QString WeChatLoginWidget::newAccountPath() const
{
    return withSlashes(m_dataFolder) + QStringLiteral("/WeChat Files/") + kNewChat +
           QStringLiteral("/config/AccInfo.dat");
}

int WeChatLoginWidget::indexOfAccount(const QByteArray& wechatId) const
{
    if (wechatId.isEmpty())
        return -1;
    for (int i = 0; i < m_records.size(); ++i) {
        if (m_records.at(i).data.wechatId == wechatId)
            return i;
    }
    return -1;
}

QMap<QByteArray, QString> WeChatLoginWidget::avatarFiles() const
{
    QMutexLocker lock(&m_avatars->mutex);
    return m_avatars->avatarFiles;
}

QString WeChatLoginWidget::avatarFile(const QByteArray& wechatId) const
{
    QMutexLocker lock(&m_avatars->mutex);
    return m_avatars->avatarFiles.value(wechatId);
}

void WeChatLoginWidget::getWechartLoginRecord()
{
    const QString root = withSlashes(m_dataFolder) + QStringLiteral("/WeChat Files/");
    const QString newChatPath = newAccountPath();
    const QFileInfoList entries =
        QDir(root).entryInfoList(QDir::AllEntries, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (name == QLatin1String(".") || name == QLatin1String("..") || !entry.isDir())
            continue;
        const QString dataFile = entry.filePath() + QStringLiteral("/config/AccInfo.dat");
        // The new-account path is reserved for the last row: a folder of that name is never
        // an account.
        const bool known = std::any_of(m_records.cbegin(), m_records.cend(),
                                       [&dataFile](const Record& r) { return r.path == dataFile; });
        const bool skip = name.contains(QLatin1String("Applet")) ||
                          name.contains(QLatin1String("All Users")) || known ||
                          dataFile == newChatPath;
        if (!skip) {
            BG_LOGD("insert filePath=%s", dataFile.toUtf8().constData());
            if (QFile::exists(dataFile))
                parseData(dataFile, name.toUtf8());
        }
        BG_LOGD("info name=%s", name.toUtf8().constData());
    }
}

bool WeChatLoginWidget::parseData(const QString& filePath, const QByteArray& wechatId)
{
    QFile file(filePath);
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly)) {
        QMessageBox::information(nullptr, tr("文件"), tr("文件打开失败"));
        return false;
    }
    const QByteArray bytes = file.readAll();
    UserData record;
    if (!AccountFile::parse(bytes, wechatId, AccountFile::urlPrefix(AppSettings::avatarHost()),
                            &record))
        return false;
    m_records.append({record, filePath});
    BG_LOGD("parseData %s", filePath.toUtf8().constData());
    return true;
}

void WeChatLoginWidget::initializeUI()
{
    const QSize rowSize = scaledSize(222, 48);
    QListWidget* list = m_ui->listWidget_login;
    for (const Record& account : qAsConst(m_records)) {
        const UserData& record = account.data;
        auto* item = new QListWidgetItem();
        item->setSizeHint(rowSize);
        item->setData(kWechatIdRole, record.wechatId);
        auto* row = new WeChatLoginItemWidget();
        row->setName(QString::fromUtf8(record.name));
        BG_LOGD("inializeUI wechatID=%s", record.wechatId.constData());
        startAvatar(record);
        list->addItem(item);
        list->setItemWidget(item, row);
        connect(row, &WeChatLoginItemWidget::sigCloseRecord, this,
                &WeChatLoginWidget::slotCloseRecord);
        BG_LOGD("Avatar------%s", record.avatar.constData());
    }
    auto* item = new QListWidgetItem();
    item->setSizeHint(rowSize);
    auto* row = new WeChatLoginItemWidget();
    const QString addText = tr("添加新微信");
    row->setName(addText);
    row->setAvatar(QStringLiteral(":/image/add_weixin.png"));
    row->hideClose();
    list->addItem(item);
    list->setItemWidget(item, row);
    BG_LOGD("Avatar---end---%s", addText.toUtf8().constData());
}

void WeChatLoginWidget::startAvatar(const UserData& record)
{
    const QString cacheFile = avatarCacheFile(record.wechatId);
    const std::shared_ptr<AvatarState> state = m_avatars;
    const int expected = m_records.size();
    if (QFile::exists(cacheFile)) {
        bool complete = false;
        {
            QMutexLocker lock(&state->mutex);
            state->expected = expected;
            state->avatarFiles.insert(record.wechatId, cacheFile);
            complete = state->avatarFiles.size() == state->expected;
        }
        if (complete)
            QMetaObject::invokeMethod(this, "onSetAvatar", Qt::QueuedConnection);
        return;
    }
    if (!record.avatar.toLower().startsWith("http"))
        return;
    {
        QMutexLocker lock(&state->mutex);
        state->expected = expected;
    }
    const std::string url = record.avatar.toStdString();
    const QByteArray id = record.wechatId;
    const QPointer<WeChatLoginWidget> window(this);
    QThreadPool::globalInstance()->start([state, url, id, cacheFile, window]() {
        BG_LOGD("downUserAvatar start");
        const std::string localPath = QFile::encodeName(cacheFile).toStdString();
        if (!Qz_Client::QzNet::downLoad(url, localPath, true, 0, nullptr, nullptr)) {
            BG_LOGE("图片下载失败：%s", cacheFile.toUtf8().constData());
            return;
        }
        BG_LOGD("downUserAvatar ing");
        bool complete = false;
        {
            QMutexLocker lock(&state->mutex);
            state->avatarFiles.insert(id, cacheFile);
            BG_LOGD("downUserAvatar end = %s %s", id.constData(), cacheFile.toUtf8().constData());
            complete = state->avatarFiles.size() == state->expected;
        }
        if (complete) {
            // The window lives on the user-interface thread: the check that it still exists
            // runs there too.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [window]() {
                    if (window)
                        window->onSetAvatar();
                },
                Qt::QueuedConnection);
        }
    });
}

void WeChatLoginWidget::onSetAvatar()
{
    const QMap<QByteArray, QString> files = avatarFiles();
    QListWidget* list = m_ui->listWidget_login;
    // Rows are matched by account id, not by position: an account found after the list was
    // built (one that has just logged in) has a picture but no row of its own, and the
    // new-account row has no id at all.
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        const QByteArray id = item->data(kWechatIdRole).toByteArray();
        if (id.isEmpty())
            continue;
        const auto file = files.constFind(id);
        if (file == files.constEnd())
            continue;
        auto* row = qobject_cast<WeChatLoginItemWidget*>(list->itemWidget(item));
        if (row)
            row->setAvatar(file.value());
    }
}

void WeChatLoginWidget::clearRecords()
{
    {
        QMutexLocker lock(&m_avatars->mutex);
        m_avatars->avatarFiles.clear();
        m_avatars->expected = 0;
    }
    m_records.clear();
    m_ui->listWidget_login->clear();
}

void WeChatLoginWidget::showEvent(QShowEvent* event)
{
    clearRecords();
    getWechartLoginRecord();
    initializeUI();
    QWidget::showEvent(event);
}

void WeChatLoginWidget::slotClicked(QListWidgetItem* item)
{
    BG_SCOPE_TIMER("slotClicked");
    QListWidget* list = m_ui->listWidget_login;
    const int row = item ? list->row(item) : -1;
    if (row < 0)
        return;
    const bool newAccount = row == list->count() - 1;
    if (newAccount)
        changeRecord(newAccountPath());
    else if (row < m_records.size())
        changeRecord(m_records.at(row).path);
    hide();
    if (newAccount) {
        emit sigLogin(newLoginData());
        return;
    }
    if (row < m_records.size())
        emit sigLogin(m_records.at(row).data);
}

bool WeChatLoginWidget::loginRemembered(const QByteArray& wechatId)
{
    getWechartLoginRecord();
    const int index = indexOfAccount(wechatId);
    // The path as a scan makes it; a record read earlier may have gone since: its file
    // decides.
    const QString dataFile = withSlashes(m_dataFolder) + QStringLiteral("/WeChat Files/") +
                             QString::fromUtf8(wechatId) + QStringLiteral("/config/AccInfo.dat");
    if (index < 0 || !QFile::exists(dataFile))
        return false;
    changeRecord(dataFile);
    emit sigLogin(m_records.at(index).data);
    return true;
}

void WeChatLoginWidget::on_pushButton_login_login_clicked()
{
    slotClicked(m_ui->listWidget_login->currentItem());
}

void WeChatLoginWidget::changeRecord(const QString& path)
{
    if (path.isEmpty())
        return;
    const QString folder = withSlashes(m_dataFolder);
    RecordFile::rewrite(RecordFile::path(folder), folder, path);
}

UserData WeChatLoginWidget::loginUserData()
{
    getWechartLoginRecord();
    int known = 0;
    {
        QMutexLocker lock(&m_avatars->mutex);
        known = m_avatars->avatarFiles.size();
    }
    if (m_records.size() == known + 1)
        startAvatar(m_records.at(known).data);

    const QString folder = withSlashes(m_dataFolder);
    const QByteArray entry = RecordFile::readCurrentEntry(RecordFile::path(folder), folder);
    const QStringList parts = QString::fromUtf8(entry).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    const QByteArray id = parts.size() >= 4 ? parts.at(parts.size() - 3).toUtf8() : QByteArray();
    const int index = indexOfAccount(id);
    if (index >= 0) {
        UserData data = m_records.at(index).data;
        QMutexLocker lock(&m_avatars->mutex);
        data.avatar = m_avatars->avatarFiles.value(id).toUtf8();
        return data;
    }
    return newLoginData();
}

void WeChatLoginWidget::slotCloseRecord()
{
    QListWidget* list = m_ui->listWidget_login;
    // The row whose close button was pressed; the row under the cursor when the request
    // came from elsewhere.
    QListWidgetItem* item = nullptr;
    if (QWidget* row = qobject_cast<QWidget*>(sender())) {
        for (int i = 0; i < list->count() && !item; ++i) {
            if (list->itemWidget(list->item(i)) == row)
                item = list->item(i);
        }
    }
    if (!item)
        item = list->itemAt(list->viewport()->mapFromGlobal(QCursor::pos()));
    if (item)
        list->setCurrentItem(item);
    m_removeRow = item ? list->row(item) : -1;

    if (!m_messageBox) {
        m_messageBox = new MessageBoxWidget();
        m_messageBox->setKind(DeleteLoginRecord);
        connect(m_messageBox.data(), &MessageBoxWidget::sigConfirm, this,
                &WeChatLoginWidget::slotRemoveRecord, Qt::DirectConnection);
    }
    m_messageBox->show();
}

void WeChatLoginWidget::slotRemoveRecord()
{
    QListWidget* list = m_ui->listWidget_login;
    const int row = m_removeRow;
    m_removeRow = -1;
    if (row < 0 || row >= list->count())
        return;
    if (row < m_records.size()) {
        AccountFolder::remove(withSlashes(m_dataFolder),
                              QString::fromUtf8(m_records.at(row).data.wechatId));
        m_records.removeAt(row);
    } else {
        BG_LOGE("removeRecordDir error");
    }
    delete list->takeItem(row);
}

void WeChatLoginWidget::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        setFocus();
        hide();
        return;
    case Qt::Key_Return:
        event->ignore();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}
