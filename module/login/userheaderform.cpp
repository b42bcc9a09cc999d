#include "userheaderform.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>

#include <bg/log.h>
#include <net/qznet.h>

#include <mutex>

#include "skinmgr.h"

namespace {
// Downloads share one file: one at a time, so the file always holds the latest finished
// download when its answer arrives.
std::mutex g_downloadMutex;
} // namespace

UserHeaderForm::UserHeaderForm(QWidget* parent)
    : QWidget(parent)
{
    initModuleResources();
    m_defaultImage.load(QStringLiteral(":/imgs/user_head.png"));
    setAttribute(Qt::WA_TranslucentBackground, true);
    resize(124, 94);
}

QString UserHeaderForm::downloadPath()
{
    return QDir::temp().filePath(QStringLiteral("img_userheader.jpg"));
}

void UserHeaderForm::setUrl(const QString& url)
{
    m_url = url;
    const int generation = ++m_generation;
    m_image = QImage();
    update();
    if (url.isEmpty())
        return;

    if (!url.startsWith(QLatin1String("http"))) {
        if (!m_image.load(url))
            BG_LOGD("加载图片失败");
        return;
    }

    QPointer<UserHeaderForm> self(this);
    const std::string address = url.toStdString();
    const std::string target = QDir::toNativeSeparators(downloadPath()).toStdString();
    QThreadPool::globalInstance()->start([self, address, target, generation] {
        bool stored = false;
        {
            std::lock_guard<std::mutex> lock(g_downloadMutex);
            stored = Qz_Client::QzNet::downLoad(address, target, true, 0, nullptr, nullptr);
        }
        if (!stored)
            BG_LOGE("图片下载失败：%s", address.c_str());
        const QString path = stored ? QString::fromStdString(target) : QString();
        // Back on the GUI thread; a form deleted meanwhile gets nothing.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, path] {
                if (self)
                    self->downloadFinished(generation, path);
            },
            Qt::QueuedConnection);
    });
}

void UserHeaderForm::downloadFinished(int generation, QString imagePath)
{
    if (generation != m_generation)
        return;
    slot_imageCallBack(imagePath);
}

void UserHeaderForm::slot_imageCallBack(QString imagePath)
{
    m_image = QImage();
    if (imagePath.isEmpty() || !m_image.load(imagePath, "JPG"))
        BG_LOGD("加载图片失败");
    update();
    emit sig_imageUpdated();
}

void UserHeaderForm::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);

    const QImage& picture = m_image.isNull() ? m_defaultImage : m_image;
    if (picture.isNull())
        return;
    const QSize size = picture.size().scaled(this->size(), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), size);
    target.moveCenter(rect().center());
    painter.drawImage(target, picture);
}
