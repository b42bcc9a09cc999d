#include "adform.h"
#include "ui_adform.h"

#include <QByteArray>
#include <QPainter>

#include <json/json.h>

#include <bg/bridge.h>

#include <cstdio>

#include "accountdata.h"
#include "skinmgr.h"

namespace {

QString textOf(const Json::Value& value)
{
    return value.isString() ? QString::fromStdString(value.asString()) : QString();
}

} // namespace

bool AdEntry::parse(const std::string& configs, AdEntry* entry, QString* error)
{
    auto fail = [error](const char* text) {
        if (error)
            *error = QString::fromUtf8(text);
        return false;
    };
    if (configs.empty())
        return fail("app_configs is empty !");
    Json::Value root;
    Json::Reader reader;
    if (!reader.parse(configs, root, false))
        return fail("app_configs json format is error !");
    if (root.isNull() || root.empty())
        return fail("app_configs json has no content!");
    if (!root.isObject() || !root.isMember("ad"))
        return fail("app_configs has no ad field !");

    const Json::Value& ad = root["ad"];
    // An "ad" that is no object has none of the members below.
    auto has = [&ad](const char* name) { return ad.isObject() && ad.isMember(name); };
    if (!has("name"))
        return fail("app_configs ad value has no name filed !");
    if (!has("describle"))
        return fail("app_configs ad value has no describle filed !");
    if (!has("url"))
        return fail("app_configs ad value has no url filed !");
    if (!has("logo_base64"))
        return fail("app_configs ad value has no logo_base64 filed !");
    if (!has("back_color"))
        return fail("app_configs ad value has no back_color filed !");

    if (entry) {
        entry->name = textOf(ad["name"]);
        entry->describle = textOf(ad["describle"]);
        entry->url = textOf(ad["url"]);
        entry->logoBase64 = textOf(ad["logo_base64"]);
        entry->backColor = QColor(textOf(ad["back_color"]));
    }
    return true;
}

QPixmap AdEntry::logo(const QString& logoBase64)
{
    const int comma = logoBase64.indexOf(QLatin1Char(','));
    if (comma < 0)
        return QPixmap();
    const QByteArray bytes = QByteArray::fromBase64(logoBase64.mid(comma + 1).toLatin1());
    QPixmap picture;
    picture.loadFromData(bytes);
    return picture;
}

AdForm::AdForm(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui::AdForm)
{
    m_ui->setupUi(this);
    connect(m_ui->label_url, &QLabel::linkActivated, this, &AdForm::slot_openUrl);
}

AdForm::~AdForm()
{
    delete m_ui;
}

bool AdForm::load()
{
    const std::string configs = bg::CD && bg::CD->values
                                    ? bg::CD->values->get("AppConfigsSignal").toStdString()
                                    : std::string();
    AdEntry entry;
    QString error;
    m_valid = AdEntry::parse(configs, &entry, &error);
    if (m_valid) {
        m_entry = entry;
        m_error.clear();
    } else {
        m_entry = AdEntry();
        m_error = error;
        std::printf(" --------- %s \n", error.toUtf8().constData());
        std::fflush(stdout);
    }
    return m_valid;
}

void AdForm::showAd()
{
    m_ui->label_name->setText(m_entry.name);
    m_ui->label_describle->setText(m_entry.describle);
    const QPixmap picture = AdEntry::logo(m_entry.logoBase64);
    if (picture.isNull()) {
        m_ui->label_logo->clear();
    } else {
        const int side = static_cast<int>(32 * dpiScale());
        m_ui->label_logo->setPixmap(
            picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    update();
}

void AdForm::slot_openUrl(QString url)
{
    // The link only marks the place to click; the address is always the entry's own.
    Q_UNUSED(url);
    if (m_valid)
        AccountData::openWebPage(m_entry.url);
}

void AdForm::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    if (!m_valid || !m_entry.backColor.isValid())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), m_entry.backColor);
}
