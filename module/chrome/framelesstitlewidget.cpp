#include "framelesstitlewidget.h"
#include "ui_framelesstitlewidget.h"

#include <QAction>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include <bg/log.h>

#include "chrome/titlestyle.h"
#include "skinmgr.h"
#include "widgetlookup.h"

namespace {

QString g_defaultTitleColor;

const char* const kPhoneAppKey = "phone_app_clicked";

QString namedText(const char* key)
{
    if (!bg::CD || !bg::CD->values)
        return QString();
    return QString::fromStdString(bg::CD->values->get(key).toStdString());
}

QPoint pointBelow(const QWidget* button)
{
    const QPoint topLeft = button->mapToGlobal(QPoint(0, 0));
    return QPoint(topLeft.x(), topLeft.y() + button->height() + 2);
}

} // namespace

FrameLessTitleWidget::FrameLessTitleWidget(const QString& styleJson, bool isMainWindow,
                                           QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui::FrameLessTitleWidget)
    , m_isMainWindow(isMainWindow)
{
    m_ui->setupUi(this);
    connect(m_ui->toolButton_close, &QToolButton::clicked, this,
            &FrameLessTitleWidget::sigCloseClicked);
    connect(m_ui->toolButton_max, &QToolButton::clicked, this, &FrameLessTitleWidget::sigShowMax);
    connect(m_ui->toolButton_min, &QToolButton::clicked, this, &FrameLessTitleWidget::sigShowMin);
    connect(m_ui->toolButton_user, &QToolButton::clicked, this, &FrameLessTitleWidget::sigLogin);
    connect(m_ui->toolButton_new, &QToolButton::clicked, this, &FrameLessTitleWidget::sigNew);
    connect(m_ui->toolButton_open, &QToolButton::clicked, this, &FrameLessTitleWidget::sigOpen);
    connect(m_ui->toolButton_save, &QToolButton::clicked, this, &FrameLessTitleWidget::sigSave);
    connect(m_ui->toolButton_archive, &QToolButton::clicked, this,
            &FrameLessTitleWidget::sigArchive);
    connect(m_ui->toolButton_export, &QToolButton::clicked, this, &FrameLessTitleWidget::sigExport);
    connect(m_ui->toolButton_setting, &QToolButton::clicked, this,
            &FrameLessTitleWidget::sigSetting);
    m_ui->widget_head->installEventFilter(this);
    m_ui->label_user->installEventFilter(this);

    // The phone-app button keeps its highlighted look until it has been clicked once, in
    // any run.
    std::string clicked = "0";
    if (bg::CD && bg::CD->store && !bg::CD->store->read(kPhoneAppKey, &clicked)) {
        clicked = "0";
        // Committed at once: an open write would hold the store's transaction for whatever
        // comes next, and a crash would lose it.
        if (!bg::CD->store->write(kPhoneAppKey, clicked) || !bg::CD->store->commit())
            BG_LOGE("the phone-app look could not be stored");
    }
    m_ui->toolButton_app->setObjectName(clicked == "0" ? QStringLiteral("toolButton_app_first")
                                                       : QStringLiteral("toolButton_app"));

    m_titleBorderColor = namedText("defaultTitleBorderColor");
    applyStyleJson(styleJson);

    SkinMgr::instance()->setStyle(Skin_FrameLessTitleWidget, this);
    m_ui->horizontalLayout_head->setSpacing(static_cast<int>(7 * dpiScale()));
}

FrameLessTitleWidget::~FrameLessTitleWidget()
{
    delete m_ui;
}

void FrameLessTitleWidget::showByDefault(bool visible)
{
    const QList<QWidget*> elements = {
        m_ui->label_logo,         m_ui->label_title,      m_ui->label_version,
        m_ui->label_user,         m_ui->label_header,     m_ui->toolButton_new,
        m_ui->toolButton_open,    m_ui->toolButton_save,  m_ui->toolButton_archive,
        m_ui->toolButton_export,  m_ui->toolButton_user,  m_ui->toolButton_app,
        m_ui->toolButton_setting, m_ui->toolButton_other, m_ui->toolButton_min,
        m_ui->toolButton_max,     m_ui->toolButton_close,
    };
    for (QWidget* w : elements)
        w->setVisible(visible);
}

void FrameLessTitleWidget::applyStyleJson(const QString& styleJson)
{
    m_ui->label_title->clear();
    m_ui->label_user->clear();
    m_ui->label_version->clear();
    m_ui->label_header->setText(QStringLiteral("[未知]"));
    showByDefault(m_isMainWindow);
    setFixedHeight(44);

    if (styleJson.isEmpty())
        return;
    const std::string json = styleJson.toStdString();
    TitleStyle style;
    if (!style.parse(json, g_defaultTitleColor, namedText("defaultTitleBorderColor"))) {
        BG_LOGE("style json error: %s", json.c_str());
        return;
    }
    m_styleJson = styleJson;

    if (!style.logo.isEmpty()) {
        QPixmap logo(style.logo);
        if (!logo.isNull() && style.logoWidth != 0 && style.logoHeight != 0)
            logo = logo.scaled(style.logoWidth, style.logoHeight, Qt::IgnoreAspectRatio,
                               Qt::SmoothTransformation);
        m_ui->label_logo->setPixmap(logo);
    }
    m_ui->label_logo->setVisible(!style.logo.isEmpty());
    m_ui->label_title->setText(style.titleText);
    m_ui->label_title->setVisible(!style.titleText.isEmpty());
    m_ui->toolButton_min->setVisible(style.showMin);
    m_ui->toolButton_max->setVisible(style.showMax);
    m_ui->toolButton_new->setVisible(style.showNew);
    m_ui->toolButton_open->setVisible(style.showOpen);
    m_ui->toolButton_save->setVisible(style.showSave);
    m_ui->toolButton_archive->setVisible(style.showArchive);
    m_ui->toolButton_export->setVisible(style.showExport);
    m_ui->label_header->setVisible(style.showHeader);
    m_ui->label_user->setVisible(style.showLogin);
    m_ui->toolButton_user->setVisible(style.showLogin);
    m_ui->toolButton_setting->setVisible(style.showSetting);
    m_ui->toolButton_app->setVisible(style.showApp);
    m_ui->toolButton_other->setVisible(style.showMenu);
    m_ui->label_version->setVisible(style.showVersion);
    if (style.showClose)
        m_ui->toolButton_close->setVisible(*style.showClose);
    if (style.showVersion) {
        const std::string version = bg::CD && bg::CD->app ? bg::CD->app->version() : "";
        m_ui->label_version->setText(QStringLiteral("v%1").arg(QString::fromStdString(version)));
    }
    if (!style.showTitleBar)
        setVisible(false);
    setFixedHeight(style.titleHeight);
    m_titleColor = style.titleColor;
    if (m_isMainWindow)
        g_defaultTitleColor = m_titleColor;
    m_titleBorderColor = style.titleBorderColor;
    m_customLogin = style.customLogin;
    for (quintptr address : qAsConst(style.buttons)) {
        if (QWidget* w = findLiveWidget(reinterpret_cast<const void*>(address)))
            m_extraButtons.append(w);
        else
            BG_LOGE("btns entry %p is no widget", reinterpret_cast<void*>(address));
    }
}

void FrameLessTitleWidget::setTitleText(const QString& text)
{
    m_ui->label_title->setText(text);
}

QString FrameLessTitleWidget::titleText() const
{
    return m_ui->label_title->text();
}

void FrameLessTitleWidget::setHeaderText(const QString& text)
{
    m_ui->label_header->setText(text);
}

void FrameLessTitleWidget::setUserInfo(const QString& name)
{
    m_ui->label_user->setText(name);
    if (!name.isEmpty()) {
        m_ui->label_user->setStyleSheet(
            QStringLiteral("color:%1;font-size:%2pt; font-family:\"Microsoft YaHei\";")
                .arg(QStringLiteral("#FFFFFF"))
                .arg(m_userFontSize));
    } else {
        m_ui->toolButton_user->show();
        m_ui->toolButton_user->setObjectName(QStringLiteral("toolButton_user"));
    }
    repolish(m_ui->toolButton_user);
}

QList<QWidget*> FrameLessTitleWidget::buttons() const
{
    QList<QWidget*> list;
    for (const QPointer<QWidget>& w : m_extraButtons) {
        if (w)
            list.append(w.data());
    }
    list << m_ui->label_user << m_ui->toolButton_close << m_ui->toolButton_max
         << m_ui->toolButton_min << m_ui->toolButton_other << m_ui->toolButton_user
         << m_ui->toolButton_new << m_ui->toolButton_open << m_ui->toolButton_save
         << m_ui->toolButton_archive << m_ui->toolButton_export << m_ui->toolButton_setting
         << m_ui->toolButton_app;
    return list;
}

void FrameLessTitleWidget::setDefaultTitleColor(const QString& color)
{
    g_defaultTitleColor = color;
}

QString FrameLessTitleWidget::defaultTitleColor()
{
    return g_defaultTitleColor;
}

void FrameLessTitleWidget::slot_maxWindow(bool max)
{
    m_ui->toolButton_max->setChecked(max);
}

void FrameLessTitleWidget::slot_menuAction(QAction* act)
{
    if (act)
        emit sigMenu(act->property("key").toString());
}

void FrameLessTitleWidget::slot_windowTitleChanged(QString title)
{
    // "Visible" as the style left it: the bar may not be on screen yet.
    if (m_ui->label_title->isVisibleTo(this))
        m_ui->label_title->setText(title);
}

void FrameLessTitleWidget::on_toolButton_other_clicked()
{
    const QPoint at = pointBelow(m_ui->toolButton_other);
    if (m_menu) {
        m_menu->exec(at);
        return;
    }
    QString menuText;
    if (!TitleStyle::menuOf(m_styleJson.toStdString(), &menuText)) {
        BG_LOGE("style json error: %s", m_styleJson.toStdString().c_str());
        return;
    }
    if (menuText.isEmpty())
        return;
    m_menu = new QMenu(this);
    connect(m_menu, &QMenu::triggered, this, &FrameLessTitleWidget::slot_menuAction);
    const QVector<TitleStyle::MenuItem> items = TitleStyle::menuItems(menuText);
    for (const TitleStyle::MenuItem& item : items) {
        if (item.separator) {
            m_menu->addSeparator();
            continue;
        }
        QAction* action = m_menu->addAction(item.text);
        action->setProperty("key", item.key);
    }
    m_menu->exec(at);
}

void FrameLessTitleWidget::on_toolButton_app_clicked()
{
    const QPoint at = pointBelow(m_ui->toolButton_app);
    m_ui->toolButton_app->setObjectName(QStringLiteral("toolButton_app"));
    repolish(m_ui->toolButton_app);
    if (bg::CD && bg::CD->store) {
        bg::CD->store->write(kPhoneAppKey, "1");
        bg::CD->store->commit();
    }
    emit sigApp(at);
}

bool FrameLessTitleWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->widget_head && event->type() == QEvent::Paint) {
        const QColor color(m_titleColor.isEmpty() ? g_defaultTitleColor : m_titleColor);
        if (color.isValid()) {
            QPainter painter(m_ui->widget_head);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillRect(m_ui->widget_head->rect(), color);
        }
        return false;
    }
    if (watched == m_ui->label_user && event->type() == QEvent::MouseButtonRelease) {
        emit sigLogin();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void FrameLessTitleWidget::repolish(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}
